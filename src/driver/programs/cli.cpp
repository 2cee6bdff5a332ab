#include "driver/programs/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "driver/input/thread_count.h"
#include "driver/output/breakdown.h"
#include "driver/programs/output_registry.h"

namespace admixsweep {

namespace {

// The value of an option that takes one. Options are declared with zero or
// one value so that a missing value reaches us instead of CLI11's message:
// "--breakdown", "--breakdown=" and "--breakdown --quiet" all leave it empty.
// When a file option stands alone and an option follows it, the name was most
// likely forgotten ("--breakdown --plot p.svg"): the message names what came
// instead. A file whose name starts with '-' is written "--breakdown=-x" or
// "./-x".
bool needs_value(const CLI::Option* option, const std::string& value, const char* name,
                 const char* what, int argc, char** argv, std::string& error) {
    if (option->count() == 0 || !value.empty()) return true;
    error = std::string("option '") + name + "' needs " + what;
    for (int i = argc - 2; i >= 1 && std::string(what) == "a file name"; --i) {
        if (std::string(argv[i]) != name) continue;
        if (argv[i + 1][0] == '-' && argv[i + 1][1] != '\0' && std::string(argv[i + 1]) != "--")
            error += std::string(", found the option '") + argv[i + 1] + "'";
        break;
    }
    return false;
}

// A number of seconds for option `name`: a decimal number above 0 and at
// most kMaxSeconds. A value too close to 0 for a double (1e-400) and one
// beyond the bound are told apart from a value that is not above 0.
bool parse_seconds(const char* name, const std::string& value, double& seconds,
                   std::string& error) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(value.c_str(), &end);
    const std::string what = "invalid number of seconds '" + value + "' for '" + name + "' (";
    const bool number =
        !value.empty() && !std::isspace(static_cast<unsigned char>(value[0])) && *end == '\0';
    if (number && v == 0 && errno == ERANGE && !std::signbit(v)) {
        error = what + "too close to 0 to be represented; expected a number above 0)";
        return false;
    }
    if (!number || !(v > 0)) {
        error = what + "expected a number above 0)";
        return false;
    }
    if (v > kMaxSeconds) {
        error = what + "at most " + kMaxSecondsText + ")";
        return false;
    }
    seconds = v;
    return true;
}

// A measure of a picture for option `name`: a decimal number from above
// `low` (or from `low` itself when `low_included`) to `high`, in `unit`.
bool parse_measure(const char* name, const std::string& value, double low, bool low_included,
                   double high, const char* what, const char* unit, double& measure,
                   std::string& error) {
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    const bool number = !value.empty() && !std::isspace(static_cast<unsigned char>(value[0])) &&
                        *end == '\0' && std::isfinite(v);
    if (!number || !(low_included ? v >= low : v > low) || !(v <= high)) {
        error = std::string("invalid ") + what + " '" + value + "' for '" + name +
                "' (expected a number of " + unit + " " + (low_included ? "from " : "above ") +
                format_number("%g", low) + (low_included ? " to " : ", at most ") +
                format_number("%g", high) + ")";
        return false;
    }
    measure = v;
    return true;
}

// CLI11 would read "--quiet=foo" as a flag given the value "foo"; the flags
// take none.
bool flag_with_value(int argc, char** argv, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") return false;
        for (const char* flag : {"--quiet", "--dry-run", "--strict", "--restart", "--shared-scale",
                                 "--help", "--version"})
            if (arg.rfind(std::string(flag) + "=", 0) == 0) {
                error = std::string("option '") + flag + "' takes no value";
                return true;
            }
    }
    return false;
}

// Takes --critical and --alpha out of the options (before any "--"), adding
// their values to `critical` in the order given, and leaves the other
// arguments before "--" in `rest` for CLI11. They are read here because the
// order across both options fixes the order of the critical values, and a
// value such as "-1" must reach the number check rather than be taken for an
// option. The value is "--critical=C" or the next argument, whatever it is.
bool take_critical_values(int argc, char** argv, CriticalValues& critical,
                          std::vector<std::string>& rest, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        const bool value = arg == "--critical" || arg.rfind("--critical=", 0) == 0;
        const bool alpha = arg == "--alpha" || arg.rfind("--alpha=", 0) == 0;
        if (!value && !alpha) {
            rest.push_back(arg);
            continue;
        }
        const std::string name = value ? "--critical" : "--alpha";
        std::string text;
        if (arg.size() > name.size())
            text = arg.substr(name.size() + 1);
        else if (i + 1 < argc)
            text = argv[++i];
        if (text.empty()) {
            error = "option '" + name + "' needs a number";
            return false;
        }
        if (!(value ? critical.add_value(text, error) : critical.add_alpha(text, error)))
            return false;
    }
    return true;
}

// Takes --map out of `args` (the options before any "--"), adding each pair
// once to `maps` in the order given. The value is "--map=X:Y" or the next
// argument.
bool take_maps(std::vector<std::string>& args, std::vector<MapPair>& maps, std::string& error) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg != "--map" && arg.rfind("--map=", 0) != 0) {
            rest.push_back(arg);
            continue;
        }
        std::string text;
        if (arg.size() > 5)
            text = arg.substr(6);
        else if (i + 1 < args.size())
            text = args[++i];
        if (text.empty()) {
            error = "option '--map' needs X:Y, two parameter symbols";
            return false;
        }
        MapPair pair{};
        if (!parse_map_pair(text, pair, error)) return false;
        if (std::find(maps.begin(), maps.end(), pair) == maps.end()) maps.push_back(pair);
    }
    args = rest;
    return true;
}

}  // namespace

namespace {

// `text` broken at spaces into lines of at most `width` characters, each
// ending in a line feed.
std::string wrapped(const std::string& text, std::size_t width) {
    std::string out, line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    return out + line + "\n";
}

}  // namespace

std::string help_closing() {
    std::string files = "The";
    const std::vector<OutputRow>& rows = output_rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        files += std::string(i == 0 ? " " : i + 1 == rows.size() ? " and " : ", ") + rows[i].option;
    files +=
        " files are written to a temporary file beside them and renamed into place after the "
        "sweep: an earlier file is replaced only by a complete new one. An output that is the "
        "parameter file or another output is refused. SIGINT, SIGTERM, SIGUSR1 or SIGHUP stops "
        "the sweep; nothing is written then.";
    return ADMIXSWEEP_HELP_WARNINGS "\n" + wrapped(files, 72) + "\n" ADMIXSWEEP_HELP_EXIT_STATUS;
}

const char* usage_text() {
    static const std::string text =
        "Usage: admixsweep [--threads N] [--quiet] [--breakdown FILE] [--plot FILE]\n"
        "                  [--map X:Y]... [--maps FILE] [--maps-plot FILE]\n"
        "                  [--shared-scale] [--figure-width INCHES]\n"
        "                  [--figure-height INCHES] [--font-size POINTS]\n"
        "                  [--power FILE] [--record FILE] [--report FILE] [--dry-run]\n"
        "                  [--strict]\n"
        "                  [--critical C]... [--alpha A]...\n"
        "                  [--checkpoint FILE [--checkpoint-every SECONDS]\n"
        "                  [--max-time SECONDS] [--restart]] [PARAMETER_FILE]\n"
        "\n"
        "Sweeps the 16-dimensional parameter grid of PARAMETER_FILE (default:\n"
        "parameter.txt in the working directory) and prints one line: the\n"
        "proportions of grid points at which the admixed and the averaged\n"
        "homogeneous population's allele-count chi-square tests disagree at\n"
        "3.8414 (5%) and at 6.6345 (1%).\n"
        "\n"
        "Options:\n"
        "  --threads N   use N worker threads (default: every CPU this process\n"
        "                may run on); the result is the same for every N\n"
        "  --quiet       no progress line and no closing summary on standard\n"
        "                error (both appear only when it is a terminal: the\n"
        "                progress line, showing percent done, points per second\n"
        "                and time left, when the run takes more than about a\n"
        "                second, erased at the end; the summary, one line with\n"
        "                the points, time, threads and kernel, after the "
        "sweep)\n" ADMIXSWEEP_HELP_SHARED_OPTIONS
        "\n"
        "The sweep uses the widest vector unit of the CPU (AVX2 where there is one)\n"
        "and gives the same counts, bit for bit, on every CPU.\n"
        "\n" +
        help_closing();
    return text.c_str();
}

bool parse_options(int argc, char** argv, Options& options, std::string& error) {
    CLI::App app;
    app.set_help_flag();  // the programs print their own help text
    app.allow_extras();   // unknown options come back to us, for our message
    std::string threads;
    std::vector<std::string> files;
    const auto one_value = CLI::MultiOptionPolicy::TakeLast;
    CLI::Option* threads_option =
        app.add_option("--threads", threads)->expected(0, 1)->multi_option_policy(one_value);
    // The output files' options, in the registry's order.
    std::vector<CLI::Option*> outputs;
    for (const OutputRow& row : output_rows())
        outputs.push_back(app.add_option(row.option, options.*row.path)
                              ->expected(0, 1)
                              ->multi_option_policy(one_value));
    CLI::Option* checkpoint = app.add_option("--checkpoint", options.checkpoint_file)
                                  ->expected(0, 1)
                                  ->multi_option_policy(one_value);
    std::string every, max_time;
    CLI::Option* every_option =
        app.add_option("--checkpoint-every", every)->expected(0, 1)->multi_option_policy(one_value);
    CLI::Option* max_time_option =
        app.add_option("--max-time", max_time)->expected(0, 1)->multi_option_policy(one_value);
    // The pictures' size and font.
    std::string figure_width, figure_height, font_size;
    CLI::Option* width_option = app.add_option("--figure-width", figure_width)
                                    ->expected(0, 1)
                                    ->multi_option_policy(one_value);
    CLI::Option* height_option = app.add_option("--figure-height", figure_height)
                                     ->expected(0, 1)
                                     ->multi_option_policy(one_value);
    CLI::Option* font_option =
        app.add_option("--font-size", font_size)->expected(0, 1)->multi_option_policy(one_value);
    app.add_flag("--shared-scale", options.figure.shared_scale);
    app.add_flag("--restart", options.restart);
    app.add_flag("--quiet", options.quiet);
    app.add_flag("--dry-run", options.dry_run);
    app.add_flag("--strict", options.strict);
    app.add_flag("-h,--help", options.help);
    app.add_flag("-V,--version", options.version);
    app.add_option("PARAMETER_FILE", files);
    if (flag_with_value(argc, argv, error)) return false;
    std::vector<std::string> args;
    if (!take_critical_values(argc, argv, options.critical, args, error)) return false;
    if (!take_maps(args, options.maps, error)) return false;
    // "--" ends the options here rather than in CLI11, which would take it as
    // the end of the values of an option given just before it.
    int options_end = 1;
    while (options_end < argc && std::string(argv[options_end]) != "--") ++options_end;
    std::reverse(args.begin(), args.end());  // CLI11 takes them last first
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return false;
    }
    if (!app.remaining().empty()) {
        error = "unknown option '" + app.remaining().front() + "'";
        return false;
    }
    if (options_end < argc) files.insert(files.end(), argv + options_end + 1, argv + argc);
    if (!needs_value(threads_option, threads, "--threads", "a value", argc, argv, error))
        return false;
    if (threads_option->count() > 0 && !parse_threads(threads, options.threads, error))
        return false;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const OutputRow& row = output_rows()[i];
        if (!needs_value(outputs[i], options.*row.path, row.option, "a file name", argc, argv,
                         error))
            return false;
    }
    if (!needs_value(checkpoint, options.checkpoint_file, "--checkpoint", "a file name", argc, argv,
                     error))
        return false;
    for (const auto& [option, value, seconds, name] :
         {std::make_tuple(every_option, &every, &options.checkpoint_every, "--checkpoint-every"),
          std::make_tuple(max_time_option, &max_time, &options.max_time, "--max-time")}) {
        if (!needs_value(option, *value, name, "a number of seconds", argc, argv, error))
            return false;
        if (option->count() > 0 && !parse_seconds(name, *value, *seconds, error)) return false;
    }
    for (const auto& [option, value, measure, name, what, unit, low, included, high] :
         {std::make_tuple(width_option, &figure_width, &options.figure.width_inches,
                          "--figure-width", "size", "inches", 0.0, false, kMaxFigureInches),
          std::make_tuple(height_option, &figure_height, &options.figure.height_inches,
                          "--figure-height", "size", "inches", 0.0, false, kMaxFigureInches),
          std::make_tuple(font_option, &font_size, &options.figure.font_points, "--font-size",
                          "font size", "points", kMinFontPoints, true, kMaxFontPoints)}) {
        if (!needs_value(
                option, *value, name,
                unit == std::string("inches") ? "a number of inches" : "a number of points", argc,
                argv, error))
            return false;
        if (option->count() > 0 &&
            !parse_measure(name, *value, low, included, high, what, unit, *measure, error))
            return false;
    }
    const bool pictures = !options.plot_file.empty() || !options.maps_plot_file.empty();
    for (const CLI::Option* option : {width_option, height_option, font_option})
        if (option->count() > 0 && !pictures) {
            error = "option '" + option->get_name() + "' needs '--plot FILE' or '--maps-plot FILE'";
            return false;
        }
    if (options.figure.shared_scale && options.maps_plot_file.empty()) {
        error = "option '--shared-scale' needs '--maps-plot FILE'";
        return false;
    }
    if (options.checkpoint_file.empty()) {
        const char* alone = options.restart                ? "--restart"
                            : max_time_option->count() > 0 ? "--max-time"
                            : every_option->count() > 0    ? "--checkpoint-every"
                                                           : nullptr;
        if (alone != nullptr) {
            error = std::string("option '") + alone + "' needs '--checkpoint FILE'";
            return false;
        }
    }
    if (!options.maps.empty() && !outputs_need(options, &OutputRow::maps)) {
        error = "option '--map' needs '--maps FILE' or '--maps-plot FILE'";
        return false;
    }
    if (files.size() > 1) {
        error = "only one parameter file may be given";
        return false;
    }
    if (!files.empty()) options.parameter_file = files[0];
    // The checkpoint names the parameter file by its SHA-256, read again at
    // the start of the run; standard input can be read only once.
    if (!options.checkpoint_file.empty() && options.parameter_file == kStandardInput) {
        error =
            "option '--checkpoint' needs a parameter file that can be read again, not "
            "standard input ('-')";
        return false;
    }
    return true;
}

}  // namespace admixsweep
