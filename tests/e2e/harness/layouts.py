"""The tests' one table of keyboard layouts and of what a script's text
types on each as Windows types it (tests/tables/layout_texts.inc), and
putting a layout in place on the server."""

import ast
import os
import re
import subprocess
from dataclasses import dataclass, field

TABLE = os.path.join(os.path.dirname(__file__), "..", "..", "tables", "layout_texts.inc")

STRING = r'"(?:[^"\\]|\\.)*"'


@dataclass
class Layout:
    name: str
    setxkbmap: str  # "" keeps the server's own keymap
    group: int  # locked after setxkbmap; 0 leaves the first group
    wine: bool  # Wine types the texts as Windows does
    texts: list = field(default_factory=list)  # [(script text, what Windows types)]


def _rows():
    layouts = {}
    with open(TABLE, encoding="utf-8") as table:
        source = table.read()
    for name, layout, group, wine in re.findall(rf"^LAYOUT\((\w+), ({STRING}), (\d), (\w+)\)$", source, re.M):
        layouts[name] = Layout(name, ast.literal_eval(layout), int(group), wine == "WINE")
    for name, text, windows in re.findall(rf"^TYPES\((\w+), ({STRING}), ({STRING})\)$", source, re.M):
        layouts[name].texts.append((ast.literal_eval(text), ast.literal_eval(windows)))
    return layouts


LAYOUTS = _rows()
assert len(LAYOUTS) >= 10 and all(len(layout.texts) == 2 for layout in LAYOUTS.values()), TABLE


class Keymaps:
    """Puts the table's layouts in place on $DISPLAY. The server's own keymap
    is kept first (xkbcomp), so that its row can come back after others.

    The first key any XTest client presses on a server makes the server
    announce the keymap anew (2 MappingNotify events: the core keyboard
    takes the XTest keyboard's keymap), whoever pressed it; `lua` presses
    Control once here, so that the tests count only what scripts change."""

    def __init__(self, bystander, folder, lua):
        self.bystander = bystander
        self.own = os.path.join(folder, "own.xkb")
        subprocess.run(["xkbcomp", "-xkb", os.environ["DISPLAY"], self.own], check=True, timeout=10,
                       capture_output=True)
        assert lua.run("g.ctrlDown() g.ctrlUp()") == []

    def set(self, layout):
        """`layout`'s keymap, with its group locked (the first for one
        group); no MappingNotify of the change is left to count."""
        if layout.setxkbmap:
            command = ["setxkbmap", "-rules", "evdev", "-model", "pc105", "-layout", layout.setxkbmap]
        else:
            command = ["xkbcomp", self.own, os.environ["DISPLAY"]]
        subprocess.run(command, check=True, timeout=10, capture_output=True)
        self.bystander.lock(layout.group)
        self.bystander.mapping_notifies()
