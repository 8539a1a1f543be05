// What the libraries behind the image library print on standard error
// themselves, kept from the user where the image library also tells it to
// us (and so our one-line message says it).
#pragma once

namespace lumora::render::io {

// For one scope, standard error goes to a buffer; at the end of the scope
// what was printed goes on to standard error, without the PNG library's own
// "libpng error: ..." and "libpng warning: ..." lines. What any thread
// prints in that time goes to the buffer: it is used around the image
// library's opening and reading of a file, which the main thread does while
// no other thread of ours prints. A crash inside the scope loses what was
// printed in it. Nothing is allocated when the scope ends.
class LibraryChatter {
public:
    // Does nothing where not `active`.
    explicit LibraryChatter(bool active = true);
    ~LibraryChatter();
    LibraryChatter(const LibraryChatter&) = delete;
    LibraryChatter& operator=(const LibraryChatter&) = delete;

private:
    int saved_ = -1;   // standard error, set aside
    int buffer_ = -1;  // where it goes meanwhile
};

}  // namespace lumora::render::io
