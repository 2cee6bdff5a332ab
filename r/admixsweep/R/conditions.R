# The package's conditions. Every one carries the classes below and "error"
# or "warning", so tryCatch() and withCallingHandlers() can tell them apart.

# A condition of class `class` (then "error" or "warning", "condition"),
# with `message` and the fields in `...`.
admixsweep_condition <- function(class, message, kind, call = NULL, ...) {
  structure(class = c(class, kind, "condition"),
            list(message = message, call = call, ...))
}

# The program's text of a fault in a grid: "path:line: message" ("path:
# message" when no line applies, the message alone for a grid given as
# values), then the lines that show where (an offending line and a caret).
where_text <- function(message, path, line) {
  if (is.null(path)) return(message)
  if (!is.null(line) && line > 0) sprintf("%s:%d: %s", path, line, message)
  else sprintf("%s: %s", path, message)
}

# Signals an admixsweep_parameter_error: a grid the program refuses.
# Fields: path (NULL for values), line (NULL when none applies), detail (the
# message alone), context (the lines shown after it, "" when none).
parameter_error <- function(message, path = NULL, line = NULL, context = "") {
  text <- where_text(message, path, line)
  if (nzchar(context)) text <- paste0(text, "\n", sub("\n$", "", context))
  stop(admixsweep_condition("admixsweep_parameter_error", text, "error",
                            path = path, line = line, detail = message,
                            context = context))
}

# Signals an admixsweep_parameter_warning: a remark about a grid that the
# sweep goes on after (a value outside its domain, text after a count).
parameter_warning <- function(message, path = NULL, line = NULL) {
  warning(admixsweep_condition("admixsweep_parameter_warning",
                               where_text(message, path, line), "warning",
                               path = path, line = line, detail = message))
}

# Signals an admixsweep_file_error: a parameter file that cannot be read.
file_error <- function(path, errno, reason) {
  stop(admixsweep_condition("admixsweep_file_error",
                            sprintf("cannot open '%s': %s", path, reason), "error",
                            path = path, errno = errno))
}

# Signals an admixsweep_file_error: an output that cannot be written, with
# the program's message ("cannot open 'r.html' for writing: ...").
output_error <- function(message, path, errno) {
  stop(admixsweep_condition("admixsweep_file_error", message, "error",
                            path = path, errno = errno))
}

# Signals an admixsweep_argument_error: an argument of sweep() the program's
# options would refuse, with the program's message.
argument_error <- function(message) {
  stop(admixsweep_condition("admixsweep_argument_error", message, "error"))
}
