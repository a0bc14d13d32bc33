#!/usr/bin/python3
"""Reads the JUnit report of a ctest run and tells whether every failed test is one whose
program never started: no line of GoogleTest's or QtTest's output at all. Under wine a
process now and then fails to start (the test "fails" in a few hundredths of a second with
no output); such a test deserves one more run, a test that ran and failed does not.

Usage: unstarted_tests.py REPORT.xml
Exit 0 and print a ctest -R expression naming those tests when there are failures and all
of them never started; exit 1 (naming the failures that ran) otherwise.
"""
import re
import sys
import xml.etree.ElementTree as ET

# The first lines either framework prints once the test program runs.
STARTED = ("Google Test filter", "[==========]", "[ RUN", "Running main()",
           "********* Start testing of")


def main():
    unstarted, ran = [], []
    for case in ET.parse(sys.argv[1]).iter("testcase"):
        if case.get("status") != "fail" and case.find("failure") is None:
            continue
        output = "".join(e.text or "" for e in case.iter("system-out"))
        (ran if any(s in output for s in STARTED) else unstarted).append(case.get("name"))
    for name in ran:
        print(f"failed after it ran: {name}", file=sys.stderr)
    if ran or not unstarted:
        return 1
    print("^(" + "|".join(re.escape(n) for n in unstarted) + ")$")
    return 0


if __name__ == "__main__":
    sys.exit(main())
