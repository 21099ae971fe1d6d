-- Types a word: a press and a release of each character's key.
--
--   lua5.1 examples/type_word.lua WORD
--
-- Letters, digits and the space type as themselves. No Shift is ever
-- pressed, so "Hello" types "hello"; most punctuation presses some other key
-- ("." is Delete, "$" is Home): the key code is the character's own byte.

local g = require "_Glimwerk"

local word = assert(..., "usage: type_word.lua WORD")

for c in word:gmatch(".") do
  g.keyDown(c)
  g.keyUp(c)
end
