# Writes OUT, a source file defining VarnelGitDescribe(): `git describe` of the checkout in
# SOURCE_DIR, or "" when the tree is not a git checkout. The file is rewritten only when the
# text changes, so an unchanged checkout rebuilds nothing.
execute_process(
  COMMAND git describe --always --dirty --tags
  WORKING_DIRECTORY "${SOURCE_DIR}"
  OUTPUT_VARIABLE describe
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET
  RESULT_VARIABLE failed)
if(failed)
  set(describe "")
endif()
set(text "// Generated at build time from git describe.\nconst char* VarnelGitDescribe() { return \"${describe}\"; }\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE "${OUT}" "${text}")
endif()
