-- What the hook checks share, loaded with dofile by hooks.lua and
-- glimwerk_hooks.lua: hook_recorder's log read back, and a tally of named
-- verdicts that starts with the checks every log must pass.

local hook_log = {}

-- LOG -> screen size, exit code, and the lines after each "case" marker.
function hook_log.read(path)
  local log = { events = {}, before = {} }
  local current = log.before
  for line in io.lines(path) do
    line = line:gsub("\r$", "")
    local name = line:match("^out case (.*)$")
    if name then
      current = {}
      log.events[name] = current
    elseif line:match("^screen ") then
      log.screen = line:sub(8)
    elseif line:match("^exit ") then
      log.exit = line:sub(6)
    else
      current[#current + 1] = (line:gsub("^out ", ""))
    end
  end
  return log
end

function hook_log.show(list) return "{" .. table.concat(list, ", ") .. "}" end

-- Counts verdicts, printing each failure with its detail. Its first two:
-- the system's screen is the X screen of WIDTH x HEIGHT, and no event came
-- before the first call.
function hook_log.tally(log, width, height)
  local tally = { passed = 0, failed = 0 }
  function tally.verdict(ok, name, detail)
    if ok then
      tally.passed = tally.passed + 1
    else
      tally.failed = tally.failed + 1
      print("FAIL " .. name .. (detail and ("\n  " .. detail) or ""))
    end
  end
  -- The lines of case NAME against `want`, in order.
  function tally.events(name, want)
    local got = log.events[name]
    local ok = got ~= nil and #got == #want
    for i = 1, ok and #want or 0 do ok = ok and got[i] == want[i] end
    tally.verdict(ok, name, got and ("got " .. hook_log.show(got) .. "\n  expected " .. hook_log.show(want))
      or "never ran")
  end
  -- Prints the summary line; true when nothing failed.
  function tally.finish()
    print(("%d passed, %d failed"):format(tally.passed, tally.failed))
    return tally.failed == 0
  end
  tally.verdict(log.screen == width .. " " .. height, "the system's screen is the X screen",
    "screen " .. tostring(log.screen) .. ", expected " .. width .. " " .. height)
  tally.verdict(#log.before == 0, "no events before the first call", hook_log.show(log.before))
  return tally
end

return hook_log
