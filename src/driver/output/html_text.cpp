/*
 * Turns plain strings and stream output into pieces of HTML. Table text is split into lines and
 * then cells, and each cell is escaped on its way out, whereas the attributes and the media type
 * go in unescaped and must come from the program itself. The functions share no state, so they can
 * be called in any order.
 */
#include "driver/output/html_text.h"

#include <nettle/base64.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "driver/output/utf8_text.h"

namespace admixsweep {

namespace {

// Keeps empty parts, so an empty cell still holds its column: "a\t\tb" gives three parts, and
// empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(at, start);
        parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// Whether a cell is one number (right-aligned, so that digits line up).
bool numeric(const std::string& cell) {
    if (cell.empty()) return false;
    char* end = nullptr;
    std::strtod(cell.c_str(), &end);
    // strtod skips leading white space, so that is refused separately; trailing characters leave
    // end short of the terminator.
    return *end == '\0' && !std::isspace(static_cast<unsigned char>(cell[0]));
}

}  // namespace

std::string html_escaped(const std::string& text) {
    std::string out;
    for (const char c : with_valid_utf8(text)) switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // Control characters other than white space are not text in
                // HTML (nor in the pictures' XML, which shows them the same way).
                const unsigned char u = static_cast<unsigned char>(c);
                const bool control = (u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7f;
                out += control ? std::string("\xEF\xBF\xBD") : std::string(1, c);
        }
    return out;
}

std::string tsv_table_html(const std::string& tsv, const std::string& attributes) {
    std::vector<std::string> lines = split(tsv, '\n');
    std::string out = "<table" + attributes + ">\n";
    bool header = true;
    for (const std::string& line : lines) {
        // Skips the empty part that follows a final newline.
        if (line.empty()) continue;
        if (header)
            out += "<thead><tr>";
        else
            out += "<tr>";
        for (const std::string& cell : split(line, '\t'))
            out += header ? "<th scope=\"col\" tabindex=\"0\">" + html_escaped(cell) + "</th>"
                          : (numeric(cell) ? "<td class=\"n\">" : "<td>") + html_escaped(cell) +
                                "</td>";
        out += header ? "</tr></thead>\n<tbody>\n" : "</tr>\n";
        header = false;
    }
    // Without any non-empty line no header row opened the body, so it is opened here to match the
    // closing tag.
    if (header) out += "<tbody>\n";
    return out + "</tbody>\n</table>\n";
}

std::string data_address(const std::string& media_type, const std::string& bytes) {
    // Four characters for every three bytes begun, padding included: 5 bytes take 8. The raw
    // encoder adds no terminator.
    std::string encoded(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(&encoded[0], bytes.size(),
                      reinterpret_cast<const std::uint8_t*>(bytes.data()));
    return "data:" + media_type + ";base64," + encoded;
}

bool captured_text(const std::function<bool(std::FILE*)>& write, std::string& text) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* memory = open_memstream(&buffer, &size);
    if (!memory) return false;
    // Cleared so that an older error is not reported as the writer's.
    errno = 0;
    bool ok = write(memory);
    const int error = errno;
    // Closing comes first in the expression so that it happens even after a failed write, and
    // before the buffer is read, since buffer and size are only settled by a flush or close.
    ok = std::fclose(memory) == 0 && ok;
    text.assign(buffer ? buffer : "", size);
    std::free(buffer);
    if (!ok) errno = error != 0 ? error : EIO;
    return ok;
}

}  // namespace admixsweep
