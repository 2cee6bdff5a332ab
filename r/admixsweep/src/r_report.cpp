/*
 * Checks and opens the report's target before a sweep, then writes and commits the page after it,
 * with the caller holding the OutputFile between the two calls.
 */
#include "r_report.h"

#include <cerrno>
#include <cstdio>

#include "driver/output/output_paths.h"

namespace admixsweep_r {

bool open_report(const std::string& target, const std::string& parameter_path,
                 admixsweep::OutputFile& file, ReportFailure& failure) {
    const admixsweep::OutputClash clash =
        admixsweep::output_clash(parameter_path, {{"report file", target}});
    if (!clash.message.empty()) {
        failure = {clash.message, 0};
        return false;
    }
    errno = 0;
    if (!file.open(target, failure.message)) {
        // EIO stands in when no errno was set, because 0 would read as a refusal.
        failure.os_error = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool write_report(const admixsweep::ModuleSweep& run, admixsweep::OutputFile& file,
                  ReportFailure& failure) {
    const std::string html = run.report_html();
    errno = 0;
    const bool written = std::fwrite(html.data(), 1, html.size(), file.stream()) == html.size();
    // The write's error is kept before errno is cleared again, and commit is called even after a
    // short write so that it learns of it.
    const int write_error = written ? 0 : (errno != 0 ? errno : EIO);
    errno = 0;
    if (!file.commit(failure.message, write_error)) {
        failure.os_error = write_error != 0 ? write_error : (errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

}  // namespace admixsweep_r
