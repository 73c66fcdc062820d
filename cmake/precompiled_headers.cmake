# Precompiled headers: the standard library, nlohmann::json, GoogleTest and Qt
# headers that most sources read are parsed once per kind of target instead of
# once per source, which is much of what a source costs to build.
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them: a source that
# compiles only because one of these came with the precompiled header shows then.
# Through ccache they are left out too: ccache keeps what a source costs already,
# and it would build every source anew that reads a precompiled header (one made
# in another build folder never matches).
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
endif()
set(QUARVEL_PCH_LOGIC
    <algorithm> <array> <atomic> <chrono> <cstdint> <filesystem> <fstream> <functional> <map>
    <memory> <mutex> <optional> <set> <stdexcept> <string> <string_view> <thread> <utility>
    <vector> <nlohmann/json.hpp>)
set(QUARVEL_PCH_QT
    <QHBoxLayout> <QLabel> <QPainter> <QPointer> <QPushButton> <QString> <QTimer> <QVBoxLayout>
    <QWidget>)
set(QUARVEL_PCH_TESTS <gtest/gtest.h> <gmock/gmock.h>)

# GCC 12 does not keep a precompiled header's headers for system headers, so it
# reports there what it keeps to itself in those: its false findings on the
# bounds of std::string's inlined copies, and the dangling else that GoogleTest's
# assertion macros leave. Clang, which makes the sanitizer build, keeps these
# checks, and AddressSanitizer there catches a real overrun as it happens.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
  add_compile_options(-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-dangling-else)
endif()
