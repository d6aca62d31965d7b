#!/usr/bin/env python3
"""Runs the W3C XML conformance suite and a set of real XML files through
tests/conformance_driver (CreateDocByFile, Save, load again, Save again) and
prints the counts.

  conformance.py --driver BUILD/tests/conformance_driver --work DIR
                 [--suite XMLCONF_DIR] [--real] [--differential BUILD/tests/differential_driver]

W3C suite: XML 1.0 fifth-edition cases read with namespaces (the cases that
need XML 1.1, an earlier edition only, or no namespaces are left out, and so
are "error" cases, where a processor may do either). A non-validating
processor loads "valid" and "invalid" cases and refuses "not-wf" ones.
Real files: the XML files of this system under /usr/share and /etc, compared
with xmllint --nonet (no DTD or external entity loaded).
Every case that loads is also saved, read back and saved again: the two saves
must be equal. Failures are listed in WORK/failures.txt.
With --differential, the same inputs also go through both engines side by
side (tests/differential): the differences by category are printed and kept,
each one, in WORK/differences.txt.
"""
import argparse
import collections
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

LEFT_OUT_IDS = {"ibm-not-wf-P21-ibm21n02.xml", "rmt-e2e-15g", "rmt-e2e-15h"}  # the suite's errata
REAL_SUFFIXES = (".xml", ".xsl", ".xslt", ".svg", ".xhtml", ".rng", ".xsd", ".ui")


def run_driver(driver, work, paths):
    proc = subprocess.run([driver, work], input="\n".join(paths) + "\n", capture_output=True,
                          text=True, env=dict(os.environ, TMPDIR=work), check=True)
    result = {}
    for line in proc.stdout.splitlines():
        outcome, _, path = line.partition(" ")
        result[path] = outcome
    return result


def w3c_cases(suite):
    tree = ET.parse(os.path.join(suite, "..", "cleaned", "xmlconf-flattened.xml")
                    if os.path.exists(os.path.join(suite, "..", "cleaned")) else
                    os.path.join(suite, "xmlconf.xml"))
    cases = []

    def walk(node, base):
        base = os.path.join(base, node.get("{http://www.w3.org/XML/1998/namespace}base", ""))
        for child in node:
            if child.tag == "TESTCASES":
                walk(child, base)
            elif child.tag == "TEST":
                cases.append((child.attrib, os.path.normpath(os.path.join(suite, base, child.get("URI")))))

    walk(tree.getroot(), "")
    chosen = []
    for attrib, path in cases:
        if attrib["ID"] in LEFT_OUT_IDS or attrib["TYPE"] == "error":
            continue
        if attrib.get("RECOMMENDATION", "XML1.0") in ("XML1.1", "NS1.1") or attrib.get("VERSION") == "1.1":
            continue
        if "EDITION" in attrib and "5" not in attrib["EDITION"].split():
            continue
        if attrib.get("NAMESPACE") == "no":
            continue
        entities = "no entities" if attrib.get("ENTITIES", "none") == "none" else "external entities"
        chosen.append((attrib["TYPE"], entities, attrib["ID"], path))
    return chosen


def real_files():
    found = []
    for top in ("/usr/share", "/etc"):
        for folder, _, names in os.walk(top):
            for name in names:
                path = os.path.join(folder, name)
                if name.endswith(REAL_SUFFIXES) and os.path.isfile(path) and not os.path.islink(path) \
                        and os.path.getsize(path) < 4 << 20:
                    found.append(path)
    return sorted(found)


def xmllint_loads(path):
    return subprocess.run(["xmllint", "--noout", "--nonet", path], capture_output=True).returncode == 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--driver", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--suite")
    ap.add_argument("--real", action="store_true")
    ap.add_argument("--differential")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    failures = []
    if args.suite:
        cases = w3c_cases(args.suite)
        outcomes = run_driver(args.driver, args.work, [c[3] for c in cases])
        table = collections.OrderedDict()
        for kind, entities, ident, path in cases:
            outcome = outcomes.get(path, "missing")
            expected = "refused" if kind == "not-wf" else "loaded"
            row = table.setdefault((kind, entities), [0, 0, 0])
            row[0] += 1
            if outcome.startswith(expected):
                row[1] += 1
            else:
                failures.append(f"w3c {kind} {ident}: {outcome} {path}")
            if outcome.startswith("loaded-"):
                row[2] += 1
                failures.append(f"w3c round trip {ident}: {outcome} {path}")
        print("W3C XML suite (XML 1.0 5th edition, namespaces)")
        print(f"  {'case':32} {'cases':>6} {'as expected':>12} {'round-trip faults':>18}")
        for (kind, entities), (n, ok, rt) in sorted(table.items()):
            print(f"  {kind + ', ' + entities:32} {n:6} {ok:12} {rt:18}")
        total = sum(r[0] for r in table.values())
        good = sum(r[1] for r in table.values())
        print(f"  {'all':32} {total:6} {good:12} {sum(r[2] for r in table.values()):18}")
    if args.real:
        paths = real_files()
        outcomes = run_driver(args.driver, args.work, paths)
        counts = collections.Counter()
        for path in paths:
            outcome = outcomes.get(path, "missing")
            reference = "loaded" if xmllint_loads(path) else "refused"
            counts["files"] += 1
            counts["xmllint loads"] += reference == "loaded"
            counts["loaded"] += outcome.startswith("loaded")
            if outcome.split("-")[0] == reference:
                counts["agree with xmllint"] += 1
            else:
                failures.append(f"real {outcome} (xmllint: {reference}) {path}")
            if outcome.startswith("loaded-"):
                counts["round-trip faults"] += 1
                failures.append(f"real round trip: {outcome} {path}")
        print("Real files (/usr/share, /etc)")
        for key in ("files", "xmllint loads", "loaded", "agree with xmllint", "round-trip faults"):
            print(f"  {key:22} {counts[key]:6}")
    if args.differential:
        inputs = ([c[3] for c in w3c_cases(args.suite)] if args.suite else []) + \
            (real_files() if args.real else [])
        proc = subprocess.run([args.differential, "--each", "--examples", "3"], input="\n".join(inputs) + "\n",
                              capture_output=True, text=True, errors="replace")
        each = [l for l in proc.stdout.splitlines() if l.count("\t") >= 2]
        with open(os.path.join(args.work, "differences.txt"), "w") as out:
            out.write("\n".join(each) + ("\n" if each else ""))
        print("Both engines (libxml2 | native), differences by category")
        print("\n".join(l for l in proc.stdout.splitlines() if l.count("\t") < 2))
        print(f"each difference listed in {os.path.join(args.work, 'differences.txt')}")
    with open(os.path.join(args.work, "failures.txt"), "w") as out:
        out.write("\n".join(failures) + ("\n" if failures else ""))
    print(f"failures listed in {os.path.join(args.work, 'failures.txt')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
