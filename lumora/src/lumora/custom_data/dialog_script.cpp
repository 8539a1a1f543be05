#include "dialog_script.h"

#include "lumora/string/string.h"

namespace Lumora::ColorExpressionData::detail {

namespace {

// The script in three fixed pieces; the escaped name goes between the first
// two, the escaped text between the last two.
constexpr char SCRIPT_BEFORE_NAME[] = R"JS((function () {
    var w = new Window('dialog', ")JS";

constexpr char SCRIPT_BEFORE_TEXT[] = R"JS(");
    w.margins = 10;
    w.alignChildren = ['fill', 'center'];
    var field = w.add('group');
    field.add('statictext', [0, 0, 60, 20], 'Expression: ');
    var input = field.add('edittext', [0, 0, 240, 20], ")JS";

// The field keeps at most DIALOG_TEXT_LIMIT characters whatever is typed
// or pasted into it.
std::string scriptAfterText() {
    std::string const limit = std::to_string(DIALOG_TEXT_LIMIT);
    return R"JS(");
    input.onChanging = input.onChange = function () {
        if (this.text.length > )JS" +
           limit + ") this.text = this.text.slice(0, " + limit + R"JS();
    };
    var buttons = w.add('group');
    buttons.alignChildren = ['fill', 'top'];
    var accepted = false;
    buttons.add('button', undefined, 'OK', {name: 'ok'}).onClick = function () {
        accepted = true;
        w.close();
    };
    buttons.add('button', undefined, 'Cancel', {name: 'cancel'}).onClick = function () {
        accepted = false;
        w.close();
    };
    input.active = true;
    w.center();
    w.show();
    return accepted ? '1' + input.text : '0';
})();
)JS";
}

}  // namespace

std::string dialogScript(std::string const& name, std::string const& text) {
    return SCRIPT_BEFORE_NAME + escapeString(name) + SCRIPT_BEFORE_TEXT + escapeString(text) +
           scriptAfterText();
}

}  // namespace Lumora::ColorExpressionData::detail
