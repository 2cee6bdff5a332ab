#ifndef ADMIXSWEEP_HTML_TEXT_H
#define ADMIXSWEEP_HTML_TEXT_H

// The pieces of text the HTML report is made of: escaped text, a table from
// tab-separated text, a picture as a data: address, and the text a stream
// writer produces, caught in memory.

#include <cstdio>
#include <functional>
#include <string>

namespace admixsweep {

// `text` made safe as HTML text and attribute values: & < > " ' as
// character references, bytes that are not UTF-8 (utf8_text.h) and control
// characters other than tab, line feed and carriage return as U+FFFD.
std::string html_escaped(const std::string& text);

// A <table> of tab-separated `tsv`: its first line the header (<thead>,
// each header cell a button-like <th> the report's script sorts by), every
// other non-empty line a row of <tbody>; cells escaped, those that are one
// number of class "n". `attributes` is put
// into the opening tag as given (e.g. ` class="sortable" id="x"`).
std::string tsv_table_html(const std::string& tsv, const std::string& attributes);

// `bytes` as "data:<media_type>;base64,<base64>" (nettle's base64).
std::string data_address(const std::string& media_type, const std::string& bytes);

// What `write` writes to a stream, caught in memory. Returns false (errno
// set, or EIO) when the memory stream could not be made or `write` failed;
// `text` then holds what was caught.
bool captured_text(const std::function<bool(std::FILE*)>& write, std::string& text);

}  // namespace admixsweep

#endif
