// The user's bytes as document text: ill-formed UTF-8 becomes U+FFFD, one
// per maximal broken sequence, exactly as the record's JSON serializer
// replaces it; the pictures' XML text is escaped and carries no character
// that XML forbids.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "driver/output/plot_common.h"
#include "driver/output/utf8_text.h"
#include "support/rng.h"

namespace {

using admixsweep::with_valid_utf8;
using admixsweep::xml_escape;

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(ValidUtf8, ReplacesEachBrokenSequenceOnce) {
    const struct {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"ascii", "grid 1.txt", "grid 1.txt"},
        {"two, three and four bytes", "\xCE\xB8 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\xCE\xB8 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a byte that never leads",
         "a\xFF"
         "b",
         "a" + R + "b"},
        {"two such bytes", "\xFF\xFE", R + R},
        {"a lone continuation byte", "\x80", R},
        {"a sequence cut short by ASCII",
         "\xE2\x82"
         "a",
         R + "a"},
        {"a sequence cut short at the end", "x\xF0\x9F\x98", "x" + R},
        {"overlong two bytes", "\xC0\xAF", R + R},
        {"overlong three bytes", "\xE0\x80\xAF", R + R + R},
        {"a surrogate", "\xED\xA0\x80", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"the largest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"a new lead in a sequence", "\xE2\xCE\xB8", R + "\xCE\xB8"},
    };
    for (const auto& c : cases) EXPECT_EQ(with_valid_utf8(c.in), c.out) << c.what;
}

// The record's serializer replaces ill-formed bytes by itself; the
// sanitiser the record and the pictures share must agree with it on any
// bytes, so that a name reads the same in all three files.
TEST(ValidUtf8, AgreesWithTheJsonSerializerOnRandomBytes) {
    admixsweep_test::Rng rng{20270103};
    // Bytes near the boundaries of the well-formed ranges, and ASCII.
    const unsigned char pool[] = {'a',  '/',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                  0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                  0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFE, 0xFF};
    for (int trial = 0; trial < 20000; ++trial) {
        std::string bytes;
        const int length = rng.below(9);
        for (int i = 0; i < length; ++i)
            bytes += static_cast<char>(pool[rng.below(static_cast<int>(sizeof pool))]);
        const std::string by_json =
            nlohmann::json(bytes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        const std::string ours = nlohmann::json(with_valid_utf8(bytes)).dump();  // strict
        ASSERT_EQ(ours, by_json) << testing::PrintToString(bytes);
    }
}

TEST(XmlEscape, EscapesMarkupAndReplacesWhatXmlCannotCarry) {
    const struct {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"markup", "a&b<1>\"c\"'d'", "a&amp;b&lt;1&gt;&quot;c&quot;&apos;d&apos;"},
        {"an entity kept as text", "&amp;", "&amp;amp;"},
        {"not UTF-8", "grid\xFF.txt", "grid" + R + ".txt"},
        {"control characters",
         std::string("a\x01"
                     "b\x1F"
                     "c\0d",
                     7),
         "a" + R + "b" + R + "c" + R + "d"},
        {"tab, line feed, carriage return", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", R + R},
        {"other characters", "\xCE\xB8 \xEF\xBF\xBD \xEF\xBF\xBC",
         "\xCE\xB8 " + R + " \xEF\xBF\xBC"},
    };
    for (const auto& c : cases) EXPECT_EQ(xml_escape(c.in), c.out) << c.what;
}

}  // namespace
