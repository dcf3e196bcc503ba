"""The History window over AT-SPI, as a screen reader reads it.

Starts the driver (argv[1]), waits for its "ready", finds its application on the accessibility
bus and walks the History window's tree: the run list and the comparison are tables with named
column headers, the runs' numbers in their cells, the two chosen runs selected, and each verdict
a cell whose description gives the spreads and p. Exits 0 when all of that holds, 1 otherwise.
"""
import subprocess
import sys
import time

import pyatspi

APPLICATION = "tallyforge-atspi-check"


def walk(node, depth=0):
    yield node
    if depth > 12:
        return
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child, depth + 1)


def find_application(deadline):
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None and application.name == APPLICATION:
                return application
        time.sleep(0.2)
    return None


def tables_of(application, deadline):
    """The tables by name, once both are in the tree with their rows."""
    while time.time() < deadline:
        tables = {node.name: node for node in walk(application) if node.getRole() == pyatspi.ROLE_TABLE}
        if "Kept runs" in tables and "Comparison" in tables:
            if tables["Comparison"].queryTable().nRows > 0:
                return tables
        time.sleep(0.2)
    return None


def check(failures, condition, what):
    if not condition:
        failures.append(what)


def main():
    driver = subprocess.Popen([sys.argv[1]], stdout=subprocess.PIPE, text=True)
    try:
        if driver.stdout.readline().strip() != "ready":
            print("the driver never got ready", file=sys.stderr)
            return 1
        deadline = time.time() + 30
        application = find_application(deadline)
        if application is None:
            print(f"{APPLICATION} never showed up on the accessibility bus", file=sys.stderr)
            return 1
        tables = tables_of(application, deadline)
        if tables is None:
            named = sorted({f"{node.getRoleName()}:{node.name}" for node in walk(application)})
            print("no run list and comparison tables; the tree holds " + ", ".join(named), file=sys.stderr)
            return 1

        failures = []
        windows = [application.getChildAtIndex(i) for i in range(application.childCount)]
        titles = [f"{window.getRoleName()}:{window.name}" for window in windows if window is not None]
        check(failures, any(window is not None and window.name == "Tallyforge History" for window in windows),
              f"a window named Tallyforge History (windows: {titles})")

        runs = tables["Kept runs"].queryTable()
        check(failures, runs.nRows == 3, f"3 runs listed, not {runs.nRows}")
        check(failures, runs.nColumns == 6, f"6 columns in the run list, not {runs.nColumns}")
        headers = [runs.getColumnHeader(c).name for c in range(runs.nColumns)]
        check(failures, headers[:1] == ["Run"] and "Score" in headers, f"the run list's headers: {headers}")
        numbers = [runs.getAccessibleAt(r, 0).name for r in range(runs.nRows)]
        check(failures, numbers == ["3", "2", "1"], f"the runs newest first: {numbers}")
        modes = [runs.getAccessibleAt(r, 2).name for r in range(runs.nRows)]
        check(failures, modes == ["Standard", "Accuracy", "Accuracy"], f"the runs' modes: {modes}")
        chosen = sorted(runs.getSelectedRows())
        check(failures, chosen == [1, 2], f"runs 2 and 1 selected, not rows {chosen}")
        selected = runs.getAccessibleAt(1, 0).getState().contains(pyatspi.STATE_SELECTED)
        check(failures, selected, "the chosen run's cell says it is selected")

        comparison = tables["Comparison"].queryTable()
        check(failures, comparison.nRows == 2, f"2 benchmarks compared, not {comparison.nRows}")
        headers = [comparison.getColumnHeader(c).name for c in range(comparison.nColumns)]
        check(failures, headers == ["Benchmark", "Before", "After", "Change", "Verdict"],
              f"the comparison's headers: {headers}")
        for row in range(comparison.nRows):
            benchmark = comparison.getAccessibleAt(row, 0).name
            verdict = comparison.getAccessibleAt(row, 4)
            check(failures, verdict.name in ("faster", "slower", "within the noise"),
                  f"{benchmark}: a verdict, not {verdict.name!r}")
            check(failures, "spread" in verdict.description and ", p " in verdict.description,
                  f"{benchmark}: the verdict's spreads and p, not {verdict.description!r}")
            before = comparison.getAccessibleAt(row, 1).name
            check(failures, before.endswith(" pts"), f"{benchmark}: a score before, not {before!r}")
        check(failures, comparison.getAccessibleAt(0, 4).name == "faster",
              f"run 2 faster than run 1, not {comparison.getAccessibleAt(0, 4).name!r}")

        for failure in failures:
            print("missing: " + failure, file=sys.stderr)
        print(f"AT-SPI: {runs.nRows} runs and {comparison.nRows} verdicts read; {len(failures)} faults")
        return 1 if failures else 0
    finally:
        driver.terminate()
        try:
            driver.wait(timeout=10)
        except subprocess.TimeoutExpired:
            driver.kill()
            driver.wait()


if __name__ == "__main__":
    sys.exit(main())
