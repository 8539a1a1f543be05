// One effect applied to one layer, as a driver sees it: parameter values, time
// and downsampling, commands (parameter setup, smart pre-render and render),
// the worlds of a frame, and custom-UI and window events. The callbacks the
// module calls back into are private; the module reaches them through the
// in-data and the smart extras, the host's suites through InstanceSuites
// (host/src/instance_suites.h), tests through probes() (probes.h).
#pragma once

#include "AE_EffectUI.h"
#include "lumora_host/composition.h"
#include "lumora_host/drawbot.h"
#include "lumora_host/host.h"
#include "lumora_host/memory.h"
#include "lumora_host/module.h"
#include "lumora_host/params.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace lumora::host {

class InstanceProbes;  // lumora_host/probes.h

struct LayerSpec {
    A_long width = 1920;
    A_long height = 1080;
    AEGP_ObjectType type = AEGP_ObjectType_AV;
};

struct LayerCheckout {
    PF_ParamIndex index = 0;
    A_long checkoutId = 0;
    PF_RenderRequest request{};
    Time time;
    A_long timeStep = 0;
    PF_CheckoutResult result{};
};

struct PreRenderResult {
    PF_Err err = PF_Err_NONE;
    PF_RenderRequest request{};
    PF_PreRenderOutput output{};
    std::map<A_long, LayerCheckout> checkouts;  // by checkout id
};

// What a custom-UI event came back with.
struct EventResult {
    PF_Err err = PF_Err_NONE;
    PF_EventExtra extra{};     // as the module left it (event type, out flags, cursor, ...)
    PF_OutFlags outFlags = 0;  // the command's out_data.out_flags
    Drawing drawing;           // what a draw event drew
    std::vector<int> changed;  // the parameters whose values the event wrote, in index order
};

// The composition the effect's layer sits in.
struct CompositionSpec {
    A_long width = 0;
    A_long height = 0;
    LayerPlacement layer;
};

// A click in a window: where, with which keys, and whether the host is
// already sending drags for it.
struct Click {
    PF_Point point{};
    PF_Modifiers modifiers = PF_Mod_NONE;
    bool sendDrag = false;
    A_long clicks = 1;
};

class EffectInstance {
public:
    EffectInstance(Module& module, LayerSpec layer = {});
    // An instance on the host alone, with no module: its in-data has the
    // host's callbacks and utilities; commands throw HostError.
    explicit EffectInstance(Host& host, LayerSpec layer = {});
    ~EffectInstance();  // pending pre-render data, arbitrary-data values
    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;

    // HostError for an instance with no module.
    Module& module() const;
    Host& host() const { return host_; }
    // What tests look at of the instance (lumora_host/probes.h).
    InstanceProbes probes();

    const LayerSpec& layer() const { return layer_; }
    void setLayerType(AEGP_ObjectType type) { layer_.type = type; }

    // Time of the next commands (current_time / time_step / time_scale).
    void setTime(A_long current, A_long step = 1, A_u_long scale = 30);
    Time time() const { return {currentTime_, timeScale_}; }
    void setDownsample(PF_RationalScale x, PF_RationalScale y);
    // Layer bounds at the current downsampling: {0, 0, ceil(W*dsx), ceil(H*dsy)}.
    PF_Rect layerBounds() const;
    // Where the layer has content, in full-resolution layer pixels (default:
    // the whole layer). Layer checkouts cover at most this area.
    void setLayerContentBounds(PF_Rect r) { content_ = r; }

    // ---- commands
    // PF_Cmd_PARAMS_SETUP; its error, or OutOfMemoryError where it failed for
    // memory the host refused it.
    PF_Err paramsSetup();
    PF_Err send(PF_Cmd cmd, void* extra = nullptr, PF_LayerDef* output = nullptr);
    PF_Err preRender(const PF_RenderRequest& req, PreRenderResult& result);
    PF_Err smartRender(PF_EffectWorld* input, PF_EffectWorld* output);

    // Pre-render of the whole layer then smart render; the output world is
    // allocated at the pre-render's result rect and kept by the instance.
    // Memory the host refused on the way (the output world, a world or copy
    // of the effect's) ends the frame with PF_Err_OUT_OF_MEMORY and says
    // what it was.
    struct FrameResult {
        PF_Err err = PF_Err_NONE;
        PreRenderResult pre;
        std::optional<MemoryRefusal> refusal;
    };
    FrameResult renderFrame();
    // The input world for renders: layer size at the current downsampling.
    // (Re)allocated when the size or format changes; the caller fills it.
    World& input(PF_PixelFormat format);
    // The same, keeping the current format (8-bit when there is none yet).
    World& input();
    World& output() { return output_; }

    // ---- parameters (index 0 is the input layer, 1..n the added ones)
    // Like num_params: the input layer plus the added parameters.
    int paramCount() const { return params_.size() + 1; }
    const PF_ParamDef& definition(int index) const { return params_.at(index).definition(); }

    // Values in user units. `at` empty sets the static value (dropping keys).
    void setSlider(int index, A_long v, std::optional<Time> at = {});
    void setPopup(int index, A_long choice, std::optional<Time> at = {});
    void setCheckbox(int index, bool v, std::optional<Time> at = {});
    void setFloat(int index, double v, std::optional<Time> at = {});
    void setAngle(int index, double degrees, std::optional<Time> at = {});
    void setPoint(int index, double x, double y, std::optional<Time> at = {});
    void setColor(int index, PF_Pixel v, std::optional<Time> at = {});
    // A layer control set to a layer of its own: `pixels` at full resolution,
    // in the format of the renders that will read it. clearLayer sets "none".
    void setLayer(int index, World pixels);
    void clearLayer(int index);
    // Definition with the value at time `t` in checkout units.
    PF_ParamDef valueAt(int index, Time t) const;

    // A parameter stream's UI state: its ui_flags (PF_PUI_DISABLED greys it
    // out) and whether it is hidden.
    ParamUI& ui(int index) { return params_.at(index).ui(); }
    const ParamUI& ui(int index) const { return params_.at(index).ui(); }

    // ---- parameter-UI updates
    // Sends the UI-update command when the module asked for it at global
    // setup (PF_OutFlag_SEND_UPDATE_PARAMS_UI), else does nothing. The host
    // sends it once after parameter setup and after every change of a
    // control; its result and out flags are kept (the module's lastOut()
    // stays that of the command before).
    PF_Err updateParamsUI();
    PF_Err lastUIUpdate() const { return uiUpdateErr_; }
    PF_OutFlags lastUIUpdateFlags() const { return uiUpdateFlags_; }
    // ---- arbitrary data, through the module's own functions (HostError when
    // the module answers an error or makes nothing)
    // The value at `t` (between two keys, the module's interpolation) in the
    // flat form a project stores.
    std::vector<char> flattenValue(int index, Time t);
    // A stored value read back with the module's unflatten: the static value,
    // or a key at `at`. The values it replaces go back to the module.
    void restoreValue(int index, const std::vector<char>& flat, std::optional<Time> at = {});
    // Whether the module holds two values of parameter `index` equal.
    bool sameValue(int index, PF_ArbitraryH a, PF_ArbitraryH b);

    // ---- custom-UI events in the effect controls
    // The row of parameter `index` in the host's effect-controls window.
    static PF_Rect controlFrame(int index);
    EventResult drawControl(int index);
    EventResult drawControl(int index, PF_Rect frame);
    EventResult clickControl(int index, const Click& click);
    EventResult adjustCursor(int index, PF_Point point, PF_EffectArea area = PF_EA_PARAM_TITLE);
    // Any event in any window; the host puts in its context and callbacks.
    EventResult sendEvent(PF_WindowType window, const PF_EventExtra& extra);

    // ---- the composition and layer windows
    // Where the layer sits in its composition; at first a composition of
    // the layer's size that the layer fills. HostError for a size outside
    // 1..32768 or a value that is not finite (a zero scale is allowed).
    void setComposition(const CompositionSpec& comp);
    const CompositionSpec& composition() const { return comp_; }
    // How a composition or layer window shows its source; at first zoom 1,
    // origin 0. HostError for another window, or a zoom that is not finite
    // and above 0.
    void setView(PF_WindowType window, const WindowView& view);
    const WindowView& view(PF_WindowType window) const;
    // The window's size: its source (composition or layer) at the zoom,
    // rounded up, with the source's origin at the window's.
    PF_Point windowSize(PF_WindowType window) const;

    // The effect's overlay in a composition or layer window.
    EventResult drawOverlay(PF_WindowType window);
    // A click in a window. When the module asks for drags (send_drag), a
    // drag runs until drag(..., last = true); a click while one runs ends it.
    EventResult click(PF_WindowType window, const Click& click);
    bool dragging() const { return drag_.has_value(); }
    // The next mouse position of the running drag (HostError when none runs).
    EventResult drag(PF_Point point, PF_Modifiers modifiers = PF_Mod_NONE, bool last = false);
    // Which cursor the module wants over `point` in a window.
    EventResult windowCursor(PF_WindowType window, PF_Point point, PF_Modifiers modifiers = PF_Mod_NONE);

private:
    enum class Phase { Idle, ParamsSetup, PreRender, SmartRender, UpdateUI, Other };

    friend class InstanceSuites;  // host/src/instance_suites.h
    friend class InstanceProbes;  // lumora_host/probes.h

    // ---- what the module and the host's suites see of the instance
    PF_ProgPtr effectRef() const { return reinterpret_cast<PF_ProgPtr>(const_cast<EffectInstance*>(this)); }
    AEGP_LayerH layerHandle() const { return reinterpret_cast<AEGP_LayerH>(const_cast<LayerSpec*>(&layer_)); }
    // The content bounds at the current downsampling, within layerBounds().
    PF_Rect contentBounds() const;
    // renderFrame's work; OutOfMemoryError where a world of the host's own
    // does not fit.
    PF_Err renderFrameInto(PreRenderResult& pre);
    // In-data for the next command.
    PF_InData makeInData() const;
    // The callbacks of a smart render's extra, as the module gets them; they
    // refuse outside a smart render of this instance.
    PF_SmartRenderCallbacks smartRenderCallbacks() const;
    const std::vector<PF_CustomUIInfo>& customUI() const { return customUI_; }
    long liveParamCheckouts() const { return paramCheckouts_; }

    // ---- the effect as AEGP references reach it (one effect on the layer)
    AEGP_InstalledEffectKey installedKey() const;
    AEGP_EffectFlags effectFlags() const { return effectFlags_; }
    void setEffectFlags(AEGP_EffectFlags flags) { effectFlags_ = flags; }
    // The name the effect has in the layer (its module's name at first).
    const std::u16string& effectName() const { return effectName_; }
    void setEffectName(std::u16string name) { effectName_ = std::move(name); }

    // ---- parameter streams (the stream suites call these)
    // The value of parameter `index` at `t`; an arbitrary-data value is a new
    // handle the module made, which disposeStreamValue gives back.
    PF_Err streamValue(int index, Time t, AEGP_StreamVal2& value);
    // Sets parameter `index`: the static value, or a key at the current time
    // when it has keys. An arbitrary-data value is copied by the module.
    PF_Err setStreamValue(int index, const AEGP_StreamVal2& value);
    PF_Err disposeStreamValue(int index, PF_ArbitraryH h);
    bool streamVaries(int index) const { return params_.at(index).varies(); }

    // A layer that checkouts read: where it has content at the current
    // downsampling, and its pixels during a smart render (else null).
    struct LayerSource {
        PF_Rect content;
        const PF_EffectWorld* pixels;
    };

    // ---- the module's callbacks (instance_callbacks.cpp calls them)
    friend struct InstanceCallbacks;
    friend struct ParamUICallbacks;
    friend struct WindowCallbacks;
    PF_Err addParam(PF_ParamIndex index, const PF_ParamDef* def);
    PF_Err checkoutParam(PF_ParamIndex index, A_long time, A_long step, A_u_long scale, PF_ParamDef* def);
    PF_Err checkinParam(PF_ParamDef* def);
    PF_Err registerUI(const PF_CustomUIInfo* info);
    PF_Err updateParamUI(PF_ParamIndex index, const PF_ParamDef* def);
    // After a control changed: the UI update, when parameter setup is done.
    void changed();
    // The event command: values at the current time with points in
    // full-resolution layer pixels and no change flags; the values the
    // module marked changed are taken afterwards (into `changed`).
    PF_Err sendEventCommand(PF_EventExtra& extra, std::vector<int>& changed);
    // Takes the value the module wrote into `d` for parameter `index`.
    void takeChangedValue(int index, const PF_ParamDef& d);
    PF_Err checkoutLayer(PF_ParamIndex index, A_long id, const PF_RenderRequest* req, A_long time,
                         A_long step, A_u_long scale, PF_CheckoutResult* result);
    PF_Err checkoutLayerPixels(A_long id, PF_EffectWorld** pixels);
    PF_Err checkinLayerPixels(A_long id);
    PF_Err checkoutOutput(PF_EffectWorld** output);

    Module& commandModule(const char* command) const;
    ParamContext paramContext() const;
    PF_ParamDef layerParam() const;
    std::optional<LayerSource> layerSource(PF_ParamIndex index) const;
    PF_Err checkoutLayerParam(int index, PF_ParamDef& def);
    bool checkinLayerParam(const PF_ParamDef& def);
    void endLayerCheckouts();
    PF_Err sendArbitrary(PF_ArbParamsExtra& extra);
    void dropPendingPreRender();
    void disposeArbitrary();
    // One arbitrary-data function of parameter `index`'s module, as the host
    // calls it on its own.
    PF_ArbParamsExtra arbitraryExtra(int index, PF_FunctionSelector which);
    PF_Err copyArbitrary(int index, PF_ArbitraryH src, PF_ArbitraryH* out);
    PF_Err interpolateArbitrary(int index, const ArbitraryParam::Sample& s, PF_ArbitraryH* out);
    PF_Err disposeArbitrary(int index, PF_ArbitraryH h);
    // Sets the value and gives the handles it no longer holds to the module.
    void storeArbitrary(int index, PF_ArbitraryH h, std::optional<Time> at);
    // The module's interpolations of every arbitrary-data value that lies
    // between two keys at the current time, put into the command's values;
    // the caller gives them back after the command.
    void interpolateValues(std::vector<PF_ParamDef>& defs, std::vector<std::pair<int, PF_ArbitraryH>>& made);

    Host& host_;
    Module* module_ = nullptr;  // null on a bare host
    LayerSpec layer_;
    std::optional<PF_Rect> content_;
    A_long currentTime_ = 0;
    A_long timeStep_ = 1;
    A_u_long timeScale_ = 30;
    PF_RationalScale dsx_{1, 1};
    PF_RationalScale dsy_{1, 1};
    Phase phase_ = Phase::Idle;
    A_short bitdepth_ = 8;

    ParamStore params_;
    std::vector<PF_CustomUIInfo> customUI_;
    bool paramsDone_ = false;
    long paramCheckouts_ = 0;
    PF_Err uiUpdateErr_ = PF_Err_NONE;
    PF_OutFlags uiUpdateFlags_ = 0;

    // pre-render state waiting for its smart render
    bool pending_ = false;
    PF_RenderRequest pendingRequest_{};
    void* preRenderData_ = nullptr;
    PF_DeletePreRenderDataFunc deleteFunc_ = nullptr;
    std::map<A_long, LayerCheckout> checkouts_;

    // smart render state
    PF_EffectWorld* renderInput_ = nullptr;
    PF_EffectWorld* renderOutput_ = nullptr;
    std::set<A_long> pixelsOut_;
    std::map<A_long, PF_EffectWorld> views_;         // by checkout id, until the render ends
    std::map<const void*, World> layerParamWorlds_;  // checked-out layer controls, by pixels

    World input_;
    World output_;

    AEGP_EffectFlags effectFlags_ = AEGP_EffectFlags_ACTIVE;
    std::u16string effectName_;
    CompositionSpec comp_;
    WindowView windowViews_[2];  // composition and layer windows
    // The running drag: its window and the click record as the module left it.
    struct Drag {
        PF_WindowType window;
        PF_DoClickEventInfo record;
    };
    std::optional<Drag> drag_;
    // The windows of custom-UI events: each event's context handle points here.
    PF_Context contexts_[3]{};
    PF_Context* contextPointers_[3]{};
};

}  // namespace lumora::host
