-- The Windows demo's script (scripts/demo-windows runs it with lua.exe):
-- clicks into Notepad and types a sentence with capitals, punctuation and
-- characters beyond ASCII, then a second line.
--
--   lua notepad.lua X Y        (a pixel inside Notepad's text area)
local g = require "glimwerk"

g.moveTo(tonumber(arg[1]), tonumber(arg[2]))
g.click()
g.type("Hello from Lua on Windows, typed by glimwerk: Grüße, 25 € — naïve café!\n")
g.type("Second line, one character at a time.", 0.02)
