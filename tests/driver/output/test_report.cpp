// The report line and write_report's contract: true only when the line has
// been written and flushed out of the stream's buffer, false when the write
// or the flush failed.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "driver/output/report.h"

namespace {

using admixsweep::Counts;
using admixsweep::write_report;

// The far end of a stream: what reached it, and whether it takes more.
struct Sink {
    bool refuse = false;  // every write fails with ENOSPC
    std::string received;
};

ssize_t sink_write(void* cookie, const char* data, std::size_t size) {
    Sink& sink = *static_cast<Sink*>(cookie);
    if (sink.refuse) {
        errno = ENOSPC;
        return -1;
    }
    sink.received.append(data, size);
    return static_cast<ssize_t>(size);
}

// A write-only stream onto `sink`, with a buffer of `buffer_size` bytes
// (0: unbuffered, so the write itself meets the failure).
std::FILE* stream_onto(Sink& sink, std::size_t buffer_size) {
    cookie_io_functions_t io{};
    io.write = sink_write;
    std::FILE* stream = fopencookie(&sink, "w", io);
    if (stream != nullptr) setvbuf(stream, nullptr, buffer_size > 0 ? _IOFBF : _IONBF, buffer_size);
    return stream;
}

TEST(WriteReport, TrueOnlyWhenTheLineLeftTheBuffer) {
    const struct {
        const char* name;
        bool refuse;
        std::size_t buffer_size;
        bool written;
    } cases[] = {
        {"buffered, accepted", false, 4096, true},
        {"unbuffered, accepted", false, 0, true},
        // The line fits the buffer, so only the flush meets the failure.
        {"buffered, flush refused", true, 4096, false},
        {"unbuffered, write refused", true, 0, false},
    };
    for (const auto& c : cases) {
        Sink sink;
        sink.refuse = c.refuse;
        std::FILE* stream = stream_onto(sink, c.buffer_size);
        ASSERT_NE(stream, nullptr) << c.name;
        errno = 0;
        EXPECT_EQ(write_report(stream, Counts{1, 0, {}}, 4), c.written) << c.name;
        if (c.written) {
            // Received before the stream is closed: write_report flushed it.
            EXPECT_EQ(sink.received, "0.250000, 0.000000\n") << c.name;
        } else {
            EXPECT_EQ(errno, ENOSPC) << c.name;
            EXPECT_EQ(sink.received, "") << c.name;
        }
        sink.refuse = true;  // nothing left to write at the close
        std::fclose(stream);
    }
}

TEST(WriteReport, FullDeviceBehindABufferIsAFailure) {
    struct stat device;
    if (stat("/dev/full", &device) != 0 || !S_ISCHR(device.st_mode))
        GTEST_SKIP() << "no full device here";
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    static char buffer[BUFSIZ];
    setvbuf(full, buffer, _IOFBF, sizeof buffer);
    errno = 0;
    EXPECT_FALSE(write_report(full, Counts{3, 1, {}}, 8));
    EXPECT_EQ(errno, ENOSPC);
    std::fclose(full);
}

}  // namespace
