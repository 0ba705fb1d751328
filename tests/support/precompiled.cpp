// The unit the tests' shared precompiled header is made with (tests/CMakeLists.txt); its program runs no case.
