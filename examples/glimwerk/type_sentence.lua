-- Types a sentence with capitals and punctuation into the focused window and
-- presses Enter: the characters arrive as themselves on any keyboard layout.
--
--   lua5.1 examples/glimwerk/type_sentence.lua ["TEXT"]
local g = require "glimwerk"

local ok, why = g.ready()
if not ok then
  io.stderr:write("cannot send input: ", why, "\n")
  os.exit(1)
end

g.sleep(1)  -- time to put the focus where the text should go
g.type(arg[1] or "Hello, World! Does it work? Yes: 100%.")
g.key("enter")
