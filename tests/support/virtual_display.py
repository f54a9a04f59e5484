"""Runs a command on a virtual display of its own: an Xvfb server on a
display number away from the low ones that other virtual displays of the
machine try first, told ready by the server itself (-displayfd).  A server
that does not come up (the number taken meanwhile, a loaded machine) is
stopped and another number tried; the command's status is returned, and the
server is ended after it.  When the display is lost during the command
(the server ended, or a client could not open it) and the command fails,
the command is run again on a new server, twice at most.

Usage: virtual_display.py [-s "server arguments"] command ...
"""
import os
import random
import select
import shlex
import signal
import subprocess
import sys
import time

ATTEMPTS = 8
START_TIMEOUT = 30.0


def start_server(server_args):
    """The running server and its display name, or (None, reasons)."""
    reasons = []
    for attempt in range(ATTEMPTS):
        number = random.randint(200, 900)
        read_end, write_end = os.pipe()
        # -noreset: the server would reset when its last client leaves, and a
        # program started again in that moment finds no display.
        server = subprocess.Popen(["Xvfb", ":%d" % number, "-nolisten", "tcp", "-noreset",
                                   "-displayfd", str(write_end)]
                                  + server_args, pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        os.close(write_end)
        said = b""
        end = time.time() + START_TIMEOUT
        # The server writes its number once it accepts clients; it closes the
        # pipe without a word when it cannot start.
        while time.time() < end and not said.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, end - time.time()))
            if not ready:
                break
            chunk = os.read(read_end, 64)
            if not chunk:
                break
            said += chunk
        os.close(read_end)
        if said.strip().isdigit():
            return server, ":" + said.strip().decode()
        server.kill()
        _, err = server.communicate()
        reasons.append("display :%d: %s" % (number, err.decode(errors="replace").strip()[-300:]))
        time.sleep(0.5 + attempt * 0.5)
    return None, reasons


def run_once(args, server_args):
    """The command's status, and whether its display was there to the end."""
    server, display = start_server(server_args)
    if server is None:
        print("FAIL: no virtual display started:\n" + "\n".join(display))
        return 1, True
    try:
        env = dict(os.environ, DISPLAY=display)
        env.pop("XAUTHORITY", None)
        done = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              errors="replace")
        sys.stdout.write(done.stdout)
        sys.stdout.flush()
        kept = server.poll() is None and "Can't open display" not in done.stdout
        return done.returncode, kept
    finally:
        if server.poll() is None:
            server.send_signal(signal.SIGTERM)
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def main():
    args = sys.argv[1:]
    server_args = ["-screen", "0", "1024x768x24"]
    if len(args) >= 2 and args[0] == "-s":
        server_args = shlex.split(args[1])
        args = args[2:]
    # A display ended or refused from outside during the check (another
    # program on a busy machine) says nothing of the check: it runs again on
    # a new one.
    for attempt in range(3):
        status, display_kept = run_once(args, server_args)
        if status == 0 or display_kept:
            return status
        print("the virtual display was lost during the check: run again on a new one")
    return status


if __name__ == "__main__":
    sys.exit(main())
