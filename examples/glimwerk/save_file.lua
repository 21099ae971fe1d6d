-- Saves the document of the focused editor with Ctrl+S, types a file name
-- into the dialog and confirms it with Enter. Control is released even if
-- the script stops half way.
--
--   lua5.1 examples/glimwerk/save_file.lua [FILE-NAME]
local g = require "glimwerk"

local name = arg[1] or "notes.txt"
g.hotkey("ctrl", "s")
g.sleep(1)  -- the dialog takes a moment to open
g.type(name)
g.key("enter")
