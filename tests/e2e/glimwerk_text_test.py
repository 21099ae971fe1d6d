"""glimwerk's type() gives real X clients exactly the text, on the keyboard
layout the ctest row sets (setxkbmap --layout, with --group locked): a Tk
text area and an xterm in a UTF-8 locale each receive every text of the
table as the characters given: capitals, shifted and AltGr punctuation,
characters this layout reaches only through dead keys, Latin beyond ASCII,
Cyrillic, CJK, an emoji beyond the BMP; "\\n", "\\r" and "\\r\\n" are one
Enter each, "\\t" is Tab. Afterwards the server holds no key.

One row per text and client: -k "xterm and emoji" runs one."""

import subprocess

import pytest

from harness.clients import lua_string
from harness.terminal import INSIDE, Terminal
from harness.window import Window

# (label, text). The dead-key row holds characters that de, fr and others
# put only behind dead keys: they must arrive alone, never combined.
TEXTS = [
    ("ascii", "Hello, World!"),
    ("punctuation", "a@b.c {x} [y] \\ ~ | ^ ` ' \""),
    ("latin", "Grüße, ½ € ß"),
    ("cyrillic", "Привет"),
    ("cjk", "漢字"),
    ("emoji", "🙂"),
    ("dead-key characters", "^a `e ~n ´o ¨u ¸c ^"),
    ("line ends and tabs", "one\ntwo\rthree\r\nfour\tfive\t"),
    ("mixed", "Ünïcödé: Привет, 漢字 🙂 & ½€ — {ok}"),
]
IDS = [label for label, _ in TEXTS]

# What each client makes of Enter and Tab: Tk inserts a newline and a tab;
# a terminal in raw mode passes on the bytes it sends for them.
ON_TK = {"\r\n": "\n", "\r": "\n"}
ON_XTERM = {"\r\n": "\r", "\n": "\r"}


def as_received(text, line_ends):
    for ending, becomes in line_ends.items():
        text = text.replace(ending, becomes)
    return text


# Known to fail: on us,ru with the Russian group locked, Tk loses the
# characters of a text that needs more spare keycodes than are bound at a
# time (xterm gets them all), and the lower-case Latin letters bound there
# are not given back at the end.
TK_KNOWN_FAULTS = {("us,ru", "mixed")}


@pytest.fixture(scope="module", autouse=True)
def layout(options, observer):
    assert options.layout, "the text tests need --layout"
    subprocess.run(["setxkbmap", "-rules", "evdev", "-model", "pc105", "-layout", options.layout], check=True)
    observer.lock_group(options.group)


class TestTkWindow:
    @pytest.fixture(scope="class")
    def window(self, options):
        with Window(options.wish) as window:
            yield window
            window.close()

    @pytest.mark.parametrize("label, text", TEXTS, ids=IDS)
    def test_text(self, glimwerk, window, options, request, label, text):
        if (options.layout, label) in TK_KNOWN_FAULTS:
            request.applymarker(pytest.mark.xfail(reason="Tk and a text typed in parts on us,ru"))
        problems = glimwerk.run(f"g.type({lua_string(text)})")
        received, _ = window.report()
        window.clear()
        assert problems == []
        assert received == as_received(text, ON_TK)

    def test_one_character_at_a_time(self, glimwerk, window):
        text = "".join(text for _, text in TEXTS[:3])
        problems = glimwerk.run(f"g.type({lua_string(text)}, 0.001)")
        received, _ = window.report()
        window.clear()
        assert problems == []
        assert received == text

    def test_nothing_held(self, observer):
        assert observer.mark().held == []


class TestXterm:
    @pytest.fixture(scope="class")
    def terminal(self, options):
        with Terminal(options.xterm) as terminal:
            yield terminal

    @pytest.mark.parametrize("text", [text for _, text in TEXTS], ids=IDS)
    def test_text(self, glimwerk, terminal, text):
        # The pointer over the terminal gives it the keys; F1 closes the text.
        problems = glimwerk.run(f'g.moveTo({INSIDE[0]}, {INSIDE[1]}) g.type({lua_string(text)}) g.key("f1")')
        received = terminal.text()
        assert problems == []
        assert received == as_received(text, ON_XTERM)

    def test_whole_table_in_one_call(self, glimwerk, terminal):
        text = "".join(text for _, text in TEXTS)
        problems = glimwerk.run(f'g.moveTo({INSIDE[0]}, {INSIDE[1]}) g.type({lua_string(text)}) g.key("f1")')
        received = terminal.text()
        assert problems == []
        assert received == as_received(text, ON_XTERM)

    def test_nothing_held(self, observer):
        assert observer.mark().held == []
