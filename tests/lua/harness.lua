-- The few lines every Lua-level test file shares: named tests that count
-- passes and failures, an equality check, and the closing summary line.
-- Loaded with dofile from the test file's own folder.

local harness = {passed = 0, failed = 0}

function harness.test(name, body)
  local ok, err = pcall(body)
  if ok then
    harness.passed = harness.passed + 1
  else
    harness.failed = harness.failed + 1
    print("FAIL " .. name .. ": " .. tostring(err))
  end
end

function harness.expect_equal(got, want, what)
  if got ~= want then
    error(string.format("%s: got %s, want %s", what, tostring(got), tostring(want)), 2)
  end
end

function harness.finish()
  print(string.format("%d passed, %d failed", harness.passed, harness.failed))
  os.exit(harness.failed == 0 and 0 or 1)
end

return harness
