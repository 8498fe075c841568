#!/usr/bin/env python3
"""Checks the include lines against the layers: the core includes no face, the command
line nothing of the window, and a tool window no other tool window.

    check_layers.py SOURCE_DIR     exit 1 and one line per wrong include
    check_layers.py --self-test    shows that each kind of wrong include is caught
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')

# Who may include what, by the first folders of the including file's path. The first
# rule that matches a file decides; a quoted include without a folder is a file beside it.
TOOL_WINDOW = ["core/", "gui/look/", "gui/transfer/"]
RULES = [
    ("src/core/", ["core/"]),
    ("src/cli/", ["core/", "cli/"]),
    ("src/xls-reader/", ["core/"]),
    ("tools/", ["core/"]),
    ("src/gui/look/", ["core/", "gui/look/"]),
    ("src/gui/transfer/", ["core/", "gui/look/", "gui/transfer/"]),
    ("src/gui/settings/", ["core/", "gui/look/", "gui/settings/"]),
    ("src/gui/startup/", ["core/", "gui/look/", "gui/startup/"]),
    ("src/gui/compare/", TOOL_WINDOW + ["gui/compare/"]),
    ("src/gui/trend/", TOOL_WINDOW + ["gui/trend/"]),
    ("src/gui/diag/", TOOL_WINDOW + ["gui/diag/"]),
    # The main window and the program's start hold the faces together.
    ("src/gui/", ["core/", "gui/"]),
]


def check(root):
    faults = []
    for top in ("src", "tools"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                allowed = next((a for prefix, a in RULES if rel.startswith(prefix)), None)
                if allowed is None:
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or "/" not in m.group(1):
                            continue
                        if not any(m.group(1).startswith(a) for a in allowed):
                            faults.append(f"{rel}:{number}: includes \"{m.group(1)}\"")
    return faults


def self_test():
    """Each wrong include, planted in a small tree, is reported; the right ones are not."""
    cases = [
        ("src/core/line/CLink.cpp", "gui/look/CVqDialog.h", True),
        ("src/core/series/CLookup.h", "cli/CCliApp.h", True),
        ("src/cli/CCmdRead.cpp", "gui/transfer/CFileDialogs.h", True),
        ("src/gui/diag/CBusScanWnd.cpp", "gui/settings/CSerialPortSet.h", True),
        ("src/gui/trend/CTrendWnd.cpp", "gui/compare/CCompareDlg.h", True),
        ("tools/servo-sim/CSimLine.cpp", "gui/look/CVqFonts.h", True),
        ("src/core/line/CLink.cpp", "core/series/CDefinitionTables.h", False),
        ("src/cli/CCmdRead.cpp", "core/params/CParamFile.h", False),
        ("src/gui/compare/CCompareDlg.cpp", "gui/transfer/CFileDialogs.h", False),
        ("src/gui/mainwnd/CQuorvantDlg.cpp", "gui/diag/CDiagActions.h", False),
    ]
    failed = 0
    for rel, include, wrong in cases:
        with tempfile.TemporaryDirectory() as root:
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path))
            with open(path, "w") as f:
                f.write(f'#include "{include}"\n')
            reported = bool(check(root))
        if reported != wrong:
            failed += 1
            print(f"{rel} including {include}: {'not ' if wrong else ''}reported", file=sys.stderr)
    print(f"{len(cases) - failed} of {len(cases)} cases as expected")
    return 1 if failed else 0


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--self-test":
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    faults = check(sys.argv[1])
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
