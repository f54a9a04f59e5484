"""The PCR files of the project (examples, tests) and the whole job texts
that the engine tests read (tests/engine/pcr/pcr_job_texts.h), collected
for the scripts that run or read every job of the project."""
import os
import re

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def project_files():
    """Every PCR file of the project (examples, tests) and every whole job
    text of the engine tests, by name ("file_<code>", "text_<name>"): the
    text and the data files it names on lines of their own (data.dat when
    it names none)."""
    data_line = re.compile(r"^(\S+\.(?:dat|xra))$", re.M)
    found = {}
    for top in ("examples", "tests"):
        for folder, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs[:] = [d for d in dirs if not d.startswith("build")]
            for f in sorted(files):
                if f.lower().endswith(".pcr"):
                    with open(os.path.join(folder, f)) as h:
                        text = h.read()
                    data = data_line.findall(text)
                    found["file_" + os.path.splitext(f)[0]] = (text, data or ["data.dat"])
                elif f == "pcr_job_texts.h":
                    with open(os.path.join(folder, f)) as h:
                        texts = re.findall(r'const char\* const (\w+) = R"\((.*?)\)";', h.read(), re.S)
                    for name, text in texts:
                        data = data_line.findall(text)
                        found["text_" + name.lower()] = (text, data or ["data.dat"])
    return found
