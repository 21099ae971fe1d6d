-- Presses a key chord with Control, such as Control+C: Control down, the key
-- down and up, Control up.
--
--   lua5.1 examples/ctrl_chord.lua KEY      (default c; one letter or digit)

local g = require "_Glimwerk"

local key = ... or "c"

g.ctrlDown()
g.keyDown(key)
g.keyUp(key)
g.ctrlUp()
-- Alt chords are the same with altDown() and altUp().
