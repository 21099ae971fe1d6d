"""The tests' one table of the 20 script functions (tests/tables/functions.inc),
as rows: name, what it reads, example arguments (Lua source)."""

import os
import re
from collections import namedtuple

TABLE = os.path.join(os.path.dirname(__file__), "..", "..", "tables", "functions.inc")

Function = namedtuple("Function", "name takes example")


def _rows():
    with open(TABLE) as table:
        return [Function(*row) for row in
                re.findall(r'^FUNCTION\((\w+), (\w+), "([^"]*)"', table.read(), re.MULTILINE)]


FUNCTIONS = _rows()
assert len(FUNCTIONS) == 20, f"{TABLE}: {len(FUNCTIONS)} rows"

# Every function once, with its example arguments, in the table's order.
ALL_CALLS = [f"g.{f.name}({f.example})" for f in FUNCTIONS]
