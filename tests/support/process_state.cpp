#include "support/process_state.h"

#include <signal.h>
#include <sys/syscall.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace {

// The field `name` ("SigCgt", "State", ...) of a /proc status file; "" when
// there is none.
std::string status_field(const std::string& path, const std::string& name) {
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":", 0) == 0) {
            const std::string::size_type at = line.find_first_not_of(" \t", name.size() + 1);
            return at == std::string::npos ? "" : line.substr(at);
        }
    return "";
}

bool in_mask(const std::string& hex, int signal) {
    if (hex.empty()) return false;
    return (std::strtoull(hex.c_str(), nullptr, 16) >> (signal - 1)) & 1u;
}

std::string task_status(pid_t pid, pid_t thread) {
    return "/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/status";
}

bool all_stopped(pid_t pid) {
    const std::vector<pid_t> threads = thread_ids(pid);
    for (pid_t t : threads)
        if (status_field(task_status(pid, t), "State").rfind("T", 0) != 0) return false;
    return !threads.empty();
}

}  // namespace

std::vector<pid_t> thread_ids(pid_t pid) {
    std::vector<pid_t> ids;
    for (const std::string& name : dir_entries("/proc/" + std::to_string(pid) + "/task"))
        ids.push_back(static_cast<pid_t>(std::stol(name)));
    return ids;
}

bool catches_signal(pid_t pid, int signal) {
    return in_mask(status_field("/proc/" + std::to_string(pid) + "/status", "SigCgt"), signal);
}

bool sweep_under_way(pid_t pid, int signal) {
    // A thread blocks every signal until its start-up is through, and the
    // main thread while it starts one.
    if (!catches_signal(pid, signal) || thread_blocks(pid, pid, signal)) return false;
    for (pid_t t : thread_ids(pid))
        if (t != pid && !thread_blocks(pid, t, signal)) return true;
    return false;
}

bool waits_to_open_a_fifo(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    // The number of the system call it is in, then its arguments.
    std::istringstream call(read_file(proc + "/syscall"));
    long number = -1;
    if (!(call >> number)) return false;
    const bool opening = number == SYS_openat
#ifdef SYS_open
                         || number == SYS_open
#endif
        ;
    return opening && status_field(proc + "/status", "State").rfind("S", 0) == 0;
}

bool thread_blocks(pid_t pid, pid_t thread, int signal) {
    return in_mask(status_field(task_status(pid, thread), "SigBlk"), signal);
}

std::string send_two_at_once(ChildProcess& child, int signal) {
    const pid_t pid = child.pid();
    std::string why;
    // The main thread blocks every signal while it starts a thread, and a
    // new thread until its start-up is through: stopped at such a moment,
    // the child is continued and stopped again a little later.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kEventSeconds);
    do {
        child.send(SIGSTOP);
        why = await_event(
            child, [&] { return all_stopped(pid); }, "every thread stopped by SIGSTOP");
        if (!why.empty()) return why;
        pid_t other = 0;
        for (pid_t t : thread_ids(pid))
            if (t != pid && !thread_blocks(pid, t, signal)) other = t;
        if (other != 0 && !thread_blocks(pid, pid, signal)) {
            child.send_to_thread(pid, signal);
            child.send_to_thread(other, signal);
            child.send(SIGCONT);
            return "";
        }
        why =
            "the program has no two threads that take the signal; its threads (id, blocked "
            "signals, state):";
        for (pid_t t : thread_ids(pid))
            why += " " + std::to_string(t) + " " + status_field(task_status(pid, t), "SigBlk") +
                   " " + status_field(task_status(pid, t), "State") + ";";
        child.send(SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < until);
    return why;
}
