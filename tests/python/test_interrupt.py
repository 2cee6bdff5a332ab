# A long sweep from Python: other Python threads run meanwhile (the GIL is
# released), Ctrl-C ends it with KeyboardInterrupt soon, and an exception
# from the progress callback stops it too.
import os
import signal
import sys
import threading
import time

import pytest

from admixsweep import sweep

# About 6e11 points: many minutes on any machine.
HUGE = [(0.1, 0.9, 40), (0, 20, 40), (0, 5, 40), (500, 2000, 40), (0.1, 0.5, 20),
        (0.05, 0.25, 20), (0.5, 1.5, 10), (0.5, 1.5, 10), (0.01, 0.05, 2), (0.02, 0.10, 2),
        (0.05, 0.30, 2), (0.01, 0.05, 2), (0.02, 0.10, 2), (0.05, 0.30, 2), (0.2, 0.8, 10),
        (0.2, 0.8, 10)]


def _threads():
    return len(os.listdir("/proc/self/task"))


def test_ctrl_c_raises_keyboard_interrupt_soon():
    sent = []

    def give_up(why):
        # A sweep that never starts, or is deaf to the signal, ends the tests
        # instead of running on for minutes (no progress callback: Python
        # would look at the signal when it runs one).
        print("test_interrupt: " + why, file=sys.__stderr__, flush=True)
        os._exit(1)

    def interrupt(sweeping):
        # Ctrl-C once the sweep is under way: its thread and a worker have
        # started beside the threads there were.
        deadline = time.monotonic() + 120
        while _threads() < sweeping:
            if time.monotonic() > deadline:
                give_up("the sweep's threads did not start")
            time.sleep(0.002)
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    watchdog = threading.Timer(240, give_up, ["the sweep did not stop at SIGINT"])
    watchdog.start()
    watcher = threading.Thread(target=interrupt, args=(_threads() + 1 + 2,))
    watcher.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            sweep(HUGE, threads=2)
    finally:
        watchdog.cancel()
    ended = time.monotonic()
    watcher.join()
    # Soon: the sweep looks at Python's signals every 50 ms and its workers
    # stop within a batch of units; HUGE would take many minutes.
    assert sent and ended - sent[0] < 10.0


def test_other_threads_run_during_the_sweep():
    ticks = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.01)

    def cut_short(done, total):
        if len(ticks) > 20:
            raise RuntimeError("enough")

    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        with pytest.raises(RuntimeError, match="enough"):
            sweep(HUGE, threads=2, progress=cut_short)
    finally:
        stop.set()
        ticker.join()
    assert len(ticks) > 20
