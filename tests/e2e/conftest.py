"""The command line of the end-to-end tests (ctest passes it, see
CMakeLists.txt) and the fixtures every test file shares."""

import pytest

pytest.register_assert_rewrite("harness")

from harness.clients import Lua, Observer  # noqa: E402 (after the rewrite hook)


def pytest_addoption(parser):
    group = parser.getgroup("glimwerk", "the built module and the helper programs")
    group.addoption("--lua", help="lua5.1 or luajit executable")
    group.addoption("--module-dir", help="folder that holds _Glimwerk.so")
    group.addoption("--observer", help="the observer executable")
    group.addoption("--pidfile", help="with-xvfb's --pidfile, for a test that replaces the server")
    group.addoption("--wish", help="the wish executable, for the test window")
    group.addoption("--record-client", help="the record client executable")
    group.addoption("--bystander", help="the bystander executable")
    group.addoption("--host", help="a native host program (tests/hosts/), built against one Lua")
    group.addoption("--xterm", help="the xterm executable, for the test terminal")
    group.addoption("--layout", help="setxkbmap's -layout for the text tests (us, de, us,ru ...)")
    group.addoption("--group", type=int, default=0, help="the XKB group to lock for the text tests")
    group.addoption("--rss-slack-kb", type=int, help="allowed growth of resident memory; unchecked when absent")
    group.addoption("--sanitizer", default="", help="the -fsanitize list the module was built with, if any")


@pytest.fixture(scope="session")
def options(request):
    return request.config.option


@pytest.fixture(scope="session")
def lua(options):
    return Lua(options.lua, options.module_dir)


@pytest.fixture(scope="session")
def glimwerk(options):
    """Runs Lua code with `g` bound to the second module, glimwerk."""
    return Lua(options.lua, options.module_dir, module="glimwerk")


@pytest.fixture(scope="module")
def observer(options):
    """One observer on $DISPLAY for a test file's tests."""
    with Observer(options.observer) as watching:
        yield watching
