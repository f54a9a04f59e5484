"""Runs the console program as a user does: arguments, standard input, exit
status, the screen and the files it leaves.

Arguments: the console program dalverin, the same program built on a
stand-in job driver (dalverin_job_double), which opens the PCR file, writes
one message line naming the job, its data file and the sequential settings,
and leaves result files whose contents name the data file of the run, and
the folder of the example job, whose files the real program runs changed
into jobs that end normally or in error.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

REAL, DOUBLE, EXAMPLE = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = []


def check(cond, what):
    if not cond:
        FAILURES.append(what)


def run(program, args, stdin="", cwd="."):
    p = subprocess.run([program] + args, input=stdin, capture_output=True, text=True,
                       cwd=cwd, timeout=60)
    for bad in ("AddressSanitizer", "runtime error", "LeakSanitizer"):
        check(bad not in p.stderr, f"{args}: sanitizer report: {p.stderr[-400:]}")
    return p


def lines(path):
    with open(path) as f:
        return f.read().split("\n")[:-1]


def touch(d, name, text=""):
    with open(os.path.join(d, name), "w") as f:
        f.write(text)


BANNER_LINUX = " =>                      (Multi_Pattern: Linux-version)"


def main_program(d):
    # No argument and an empty input: banner, prompt, the stop line, failure.
    p = run(REAL, [], "", d)
    out = p.stdout.split("\n")
    check(p.returncode != 0, "no argument: status 0")
    check(BANNER_LINUX in out, "no argument: platform line missing")
    check(out[0] == " =>         " + "*" * 58, f"no argument: first banner line {out[0]!r}")
    check("  ==> Give the code of the files (xx for xx.pcr):  =>   No input file has been provided!" in out,
          "no argument: prompt and stop line")
    check(" => END" not in out, "no argument: END written")

    # A missing PCR file: the open-error text of the job driver, failure.
    p = run(REAL, ["nojob"], "", d)
    check(p.returncode != 0, "missing PCR: status 0")
    check(" => Error opening file: nojob.pcr Unit: 1" in p.stdout.split("\n"), "missing PCR: open error")

    touch(d, "job.pcr")
    # job data.xy lprompt: the extension stays with pattern 1, the wait for
    # Enter ends quietly at the end of the input.
    p = run(DOUBLE, ["job", "data.xy", "lprompt"], "", d)
    out = p.stdout.split("\n")
    check(p.returncode == 0, f"lprompt: status {p.returncode}")
    check(" =>  Job [job] data [data.xy] mode 0 sequential 0 calc F temperature []" in out, "lprompt: job line")
    check(out[-5:] == [" => Data Files :", " =>             - data.xy", " => PCR  File  : job",
                       "  ==> Please press <Enter> to finish ...   => END", ""], f"lprompt: end {out[-5:]}")

    # job data out.txt: the console shows the banner and the three names, the
    # log file every message and the END line.
    p = run(DOUBLE, ["job", "data", "out.txt"], "", d)
    out = p.stdout.split("\n")
    check(p.returncode == 0, "log file: status")
    check(out[7:12] == ["  ", " =>                        PCR file: job.pcr", " =>                        DAT file: data.dat",
                        " =>     Dalverin log-output in file: out.log", ""], f"log file: console {out[7:]}")
    log = lines(os.path.join(d, "out.log"))
    check(log[6] == BANNER_LINUX and " =>  Job [job] data [data] mode 0 sequential 0 calc F temperature []" in log,
          "log file: banner and job line")
    check(log[-1] == " => END", f"log file: last line {log[-1:]}")
    # A job whose cycles end in error: the program still reports the files
    # and ends with " => END", but with a failure; with several jobs at the
    # keyboard the last one decides.
    touch(d, "bad.dat", "diverge\n")
    p = run(DOUBLE, ["job", "bad"], "", d)
    out = p.stdout.split("\n")
    check(p.returncode != 0, "job ended in error: status 0")
    check(out[-3:] == [" => PCR  File  : job", " => END", ""], f"job ended in error: end {out[-3:]}")
    for answers, failed in (("job\nbad\ns\n\n", True), ("job\nbad\na\njob\nmydata\n\n", False),
                            ("job\nmydata\na\njob\nbad\n\n", True)):
        p = run(DOUBLE, [], answers, d)
        check((p.returncode != 0) == failed, f"keyboard {answers!r}: status {p.returncode}")
    # A log file that cannot be created ends the program with a failure.
    p = run(DOUBLE, ["job", "data", "no/such/dir/out"], "", d)
    check(p.returncode != 0, "unopenable log file: status 0")

    # Extensions are cut in the file part only; a path with blanks is one word.
    os.makedirs(os.path.join(d, "my runs", "v1.2"))
    touch(d, "my runs/v1.2/job", "")
    touch(d, "my runs/v1.2/job.pcr", "")
    touch(d, "a.b.pcr")
    cases = [
        (["a.b.pcr"], "a.b", "a.b"),  # job a.b; data a with extension .b
        # the last dot; an extension keeps its first 6 characters
        (["my runs/v1.2/job", "run.1.datlong"], "my runs/v1.2/job", "run.1.datlo"),
        (["my runs/v1.2/job.pcr", "../v1.2/data"], "my runs/v1.2/job", "../v1.2/data"),
    ]
    for args, job, data in cases:
        p = run(DOUBLE, args, "", d)
        check(p.returncode == 0 and f" =>  Job [{job}] data [{data}] mode 0" in p.stdout,
              f"names {args}: {p.stdout[-300:]}")
    # A command line over 256 characters is refused.
    p = run(DOUBLE, ["job", "x" * 300], "", d)
    check(p.returncode != 0 and "longer than 256" in p.stdout and "Job [" not in p.stdout, "long command line")

    # Keyboard: run, same again, another problem with its own data question,
    # then the end of the input ends the program normally.
    touch(d, "other.pcr")
    p = run(DOUBLE, [], "job\nmydata\nS\na\nother\n\n", d)
    out = p.stdout.split("\n")
    jobs = [l[l.index(" =>  Job ["):] for l in out if "Job [" in l]
    check(p.returncode == 0, f"keyboard: status {p.returncode}")
    check(jobs == [" =>  Job [job] data [mydata] mode 0 sequential 0 calc F temperature []",
                   " =>  Job [job] data [mydata] mode 0 sequential 0 calc F temperature []",
                   " =>  Job [other] data [other] mode 0 sequential 0 calc F temperature []"], f"keyboard: {jobs}")
    check(out[-2:] == ["         (s:same, a:another problem):  => END", ""], f"keyboard end {out[-2:]}")
    check(sum(1 for l in out if l == BANNER_LINUX) == 2, "keyboard: two banners")


def sequential(d):
    touch(d, "job.pcr")
    for k in (1, 2, 3):
        touch(d, f"data{k}.dat")
    p = run(DOUBLE, ["seq", "job", "data", "1", "3", "yyyyy"], "", d)
    out = p.stdout.split("\n")
    check(p.returncode == 0, f"seq 1 3: status {p.returncode}")
    progress = [l for l in out if "## Dalverin" in l]
    check(progress == ["      ## Dalverin processing data1.dat" + " " * 31 + ": Chi2 =     1.25    ",
                       "      ## Dalverin processing data2.dat" + " " * 31 + ": Chi2 =     2.50    ",
                       "      ## Dalverin processing data3.dat" + " " * 31 + ": Chi2 =     3.75    "],
          f"seq 1 3: progress {progress}")
    check(" => Number of processed files:     3" in out, "seq 1 3: count")
    check(out[-2:] == [" => Press <Enter> to close this session ....", ""], f"seq 1 3: wait {out[-3:]}")
    for k in (1, 2, 3):
        for tail in (".prf", "_1.hkl", "_1.mic", "_strain_1.str", "_size_1.siz", "_1.dis"):
            name = os.path.join(d, f"data{k}{tail}")
            check(os.path.exists(name) and lines(name) == [f"from data{k}.dat"], f"seq copy {name}")
    check(not os.path.exists(os.path.join(d, "job.out")) and not os.path.exists(os.path.join(d, "job.sum")),
          "seq: listing and summary deleted")
    log = lines(os.path.join(d, "job.log"))
    check(log[8] == "                 (LinuxConsole-version - Sequential mode)", f"seq log banner {log[8]!r}")
    check(log[13:16] == [" => Analysis of data files of code: data", "    between  numbers    1 and    3",
                         " => The code of the starting *.pcr file is:job"], f"seq log head {log[13:16]}")
    check(log[-1] == " => END" and log.count("-" * 80) == 3, "seq log end")
    # A run ending in error does not stop the sequence, but the sequence
    # fails and says so.
    touch(d, "data2.dat", "diverge\n")
    p = run(DOUBLE, ["seq", "job", "data", "1", "3", "nnnnnn"], "", d)
    out = p.stdout.split("\n")
    check(p.returncode != 0 and p.stdout.count("## Dalverin") == 3
          and " => Runs ended in error (see the log file):     1" in out, f"seq with a failed run: {out[-6:]}")
    touch(d, "data2.dat")
    # The fifth letter asks for the calculated-pattern file; the sixth "n"
    # drops the wait, a start value and a temperature file follow.
    p = run(DOUBLE, ["seq", "job", "data", "2", "2", "nnnny", "n", "12", "-temp", "t.dat"], "", d)
    check(p.returncode == 0 and " => Number of processed files:    13" in p.stdout.split("\n")
          and "Press <Enter>" not in p.stdout, f"seq options: {p.stdout[-200:]}")
    check(" =>  Job [job] data [data2.dat] mode 0 sequential 1 calc T temperature [t.dat]"
          in lines(os.path.join(d, "job.log")), "seq options: job line")

    # Zero-padded names: data5.xy is missing, data005.xy fixes the width 3.
    for k in (5, 6, 7):
        touch(d, f"data{k:03d}.xy")
    p = run(DOUBLE, ["SEQ", "job", "data.xy", "5", "7", "nnnnnn"], "", d)
    progress = [l.split()[3] for l in p.stdout.split("\n") if "## Dalverin" in l]
    check(p.returncode == 0 and progress == ["data005.xy", "data006.xy", "data007.xy"], f"padded: {progress}")
    # Downwards, unpadded.
    for k in (8, 9, 10):
        touch(d, f"down{k}.dat")
    p = run(DOUBLE, ["Cyc", "job", "down", "10", "8", "nnnnnn"], "", d)
    progress = [l.split()[3] for l in p.stdout.split("\n") if "## Dalverin" in l]
    check(p.returncode == 0 and progress == ["down10.dat", "down9.dat", "down8.dat"], f"downwards: {progress}")
    # Numbers at the top of the integers run to their end (names of nine
    # characters: asterisks for ten digits) without overflowing the counter.
    touch(d, "big*********.dat")
    p = run(DOUBLE, ["seq", "job", "big", "2147483646", "2147483647", "nnnnnn"], "", d)
    check(p.returncode == 0 and p.stdout.count("## Dalverin processing big*********.dat") == 2,
          f"top numbers: {p.stdout[-300:]}")
    # 0 0: no usable numbering, abnormal end with a failure.
    p = run(DOUBLE, ["seq", "job", "data", "0", "0"], "", d)
    out = p.stdout.split("\n")
    check(p.returncode != 0 and " => Abnormal end... Illegal format of names of data files! " in out
          and "Job [" not in p.stdout, f"0 0: {p.returncode} {out[-4:]}")
    check(" => No data file of the code 'data' and the number 0 (extension '.dat'), with or without leading zeros"
          in out, f"0 0: the name tried {out[-5:]}")
    # A start number that does not read is refused, named; none is no error.
    p = run(DOUBLE, ["seq", "job", "data", "2", "2", "nnnny", "n", "x12", "-temp", "t.dat"], "", d)
    check(p.returncode != 0 and "  ==> The start number of the processed files does not read: 'x12'" in p.stdout
          and "## Dalverin" not in p.stdout, f"bad start: {p.stdout[-300:]}")
    # Command-line errors.
    for args in (["seq", "job"], ["seq", "job", "data", "one", "3"]):
        p = run(DOUBLE, args, "", d)
        check(p.returncode != 0 and "  ==> Error in command line! cmd_line=" in p.stdout, f"error {args}")

    # Keyboard questions, with codes that a command interpreter would act on:
    # the files are copied under exactly those names and nothing runs them.
    code, data = "j;o'b", 'd;"$(touch x)'
    touch(d, code + ".pcr")
    for k in (1, 2):
        touch(d, f"{data}{k}.dat")
    p = run(DOUBLE, ["seq"], f"{code}\n{data}\n1\n2\ny\nn\nn\nn\n\n", d)
    check(p.returncode == 0 and p.stdout.count("## Dalverin") == 2, f"keyboard seq: {p.stdout[-300:]}")
    for k in (1, 2):
        name = os.path.join(d, f"{data}{k}.prf")
        check(os.path.exists(name) and lines(name) == [f"from {data}{k}.dat"], f"keyboard seq copy {name}")
    check(not os.path.exists(os.path.join(d, "x")) and not os.path.exists(os.path.join(d, data + "1_1.hkl")),
          "keyboard seq: a shell ran or an unasked copy was made")
    check(not os.path.exists(os.path.join(d, code + ".out")), "keyboard seq: listing not deleted")
    # The end of the input at a question stops with one message line.
    p = run(DOUBLE, ["seq"], f"{code}\n{data}\n1\n", d)
    check(p.returncode != 0 and p.stdout.rstrip("\n").split("\n")[-1] ==
          " => No answer (end of the input): sequential mode stops", f"keyboard seq end: {p.stdout[-200:]}")


def real_jobs(d):
    """The example job with two cycles, then changed so that it fails: the
    exit status tells a script how the job ended."""
    shutil.copy(os.path.join(EXAMPLE, "sic_zn.dat"), d)
    pcr = open(os.path.join(EXAMPLE, "sic_zn.pcr")).read().split("\n")
    k = next(i for i, l in enumerate(pcr) if l.startswith("!NCY")) + 1
    pcr[k] = re.sub(r"^(\s*)\d+", r"\g<1>2", pcr[k])
    count_at = next(i for i, l in enumerate(pcr) if "!Number of refined parameters" in l)
    count = int(pcr[count_at].split()[0])

    def job(lines, data=None):
        with open(os.path.join(d, "sic_zn.pcr"), "w") as f:
            f.write("\n".join(lines))
        if data is not None:
            with open(os.path.join(d, "sic_zn.dat"), "w") as f:
                f.write(data)
        return run(REAL, ["sic_zn"], "", d)

    p = job(pcr)
    out = p.stdout.split("\n")
    check(p.returncode == 0 and out[-2] == " => END", f"normal job: status {p.returncode}, end {out[-4:]}")

    # A count of refined parameters below the highest code: refused, naming both.
    fewer = list(pcr)
    fewer[count_at] = fewer[count_at].replace(str(count), str(count - 2), 1)
    p = job(fewer)
    check(p.returncode != 0, "codes above the count: status 0")
    check(f"    Number of refined parameters given in the PCR file: {count - 2:4d}" in p.stdout
          and f"    but the codes refer to parameters up to number     : {count:4d}" in p.stdout,
          f"codes above the count: {p.stdout[-400:]}")

    # A displacement refined for an atom of occupancy 0: singular matrix,
    # the final output skipped, the END line written, a failure.
    singular = list(pcr)
    si = next(i for i, l in enumerate(singular) if l.startswith("Si "))
    f = singular[si].split()
    f[6] = "0.00000"
    singular[si] = " ".join(f)
    c = singular[si + 1].split()
    c[3] = f"{10 * (count + 1) + 1}.00"
    singular[si + 1] = "   " + "  ".join(c)
    singular[count_at] = singular[count_at].replace(str(count), str(count + 1), 1)
    p = job(singular)
    check(p.returncode != 0 and "Singular matrix" in p.stdout and p.stdout.split("\n")[-2] == " => END",
          f"singular matrix: status {p.returncode}, {p.stdout[-300:]}")

    # A count that is not a number in the data file: a failure, whichever
    # way the job ends.
    lines = open(os.path.join(EXAMPLE, "sic_zn.dat")).read().split("\n")
    lines[2] = "NaN " + lines[2].split(None, 1)[1]
    p = job(pcr, "\n".join(lines))
    check(p.returncode != 0, f"NaN in the data: status 0, {p.stdout[-300:]}")


for test in (main_program, sequential, real_jobs):
    with tempfile.TemporaryDirectory(prefix="dalverin_console_") as d:
        test(d)

for f in FAILURES:
    print("FAIL:", f)
sys.exit(1 if FAILURES else 0)
