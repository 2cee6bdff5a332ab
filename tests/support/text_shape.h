#ifndef ADMIXSWEEP_TESTS_SUPPORT_TEXT_SHAPE_H
#define ADMIXSWEEP_TESTS_SUPPORT_TEXT_SHAPE_H

// Text that varies from run to run (dates, times) checked by its shape: in a
// shape, '#' stands for any decimal digit and every other character for
// itself. (GCC 12 warns inside <regex> in sanitizer builds; these need none.)

#include <cstddef>
#include <string>

namespace admixsweep_test {

// True when `text` at `at` has the shape `shape`.
inline bool has_shape_at(const std::string& text, std::size_t at, const std::string& shape) {
    if (at > text.size() || text.size() - at < shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = text[at + i];
        if (shape[i] == '#' ? !(c >= '0' && c <= '9') : c != shape[i]) return false;
    }
    return true;
}

// True when the whole of `text` has the shape `shape`.
inline bool has_shape(const std::string& text, const std::string& shape) {
    return text.size() == shape.size() && has_shape_at(text, 0, shape);
}

// `text` with every piece of the shape `shape` replaced by `with`.
inline std::string replace_shape(const std::string& text, const std::string& shape,
                                 const std::string& with) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (has_shape_at(text, i, shape)) {
            out += with;
            i += shape.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace admixsweep_test

#endif
