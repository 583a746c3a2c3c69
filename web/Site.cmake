# Assembles the browser version's folder after each build (cmake -P, with
# GAME: the linker's crawlway.js, .wasm and .data; WEB: this folder; SITE:
# the folder to serve, which already holds the icons, manifest and licences).
# The game's files get names made of their content's hash, which the page
# names along with each file's whole hash, so that a page never combines two
# builds and can tell a wrong file; the service worker lists every file with
# its hash. Then gzip-compressed copies for servers that send them as they are.

# The SHA-256 given as hex, in base64, as subresource integrity writes it.
function(hex_to_base64 hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  set(text "")
  string(LENGTH "${hex}" length)
  set(at 0)
  while(at LESS length)
    math(EXPR left "${length} - ${at}")
    if(left GREATER_EQUAL 6)
      set(bytes 3)
    else()
      math(EXPR bytes "${left} / 2")
    endif()
    math(EXPR digits "${bytes} * 2")
    string(SUBSTRING "${hex}" ${at} ${digits} group)
    math(EXPR value "0x${group}")
    math(EXPR value "${value} << (8 * (3 - ${bytes}))")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${value} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${index} 1 char)
      string(APPEND text "${char}")
    endforeach()
    if(bytes EQUAL 1)
      string(REGEX REPLACE "..$" "==" text "${text}")
    elseif(bytes EQUAL 2)
      string(REGEX REPLACE ".$" "=" text "${text}")
    endif()
    math(EXPR at "${at} + 6")
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# An earlier build's game files leave the folder: it holds one build.
file(GLOB stale ${SITE}/crawlway.js ${SITE}/crawlway.wasm ${SITE}/crawlway.data
     ${SITE}/crawlway.js.gz ${SITE}/crawlway.wasm.gz ${SITE}/crawlway.data.gz ${SITE}/crawlway.*.js ${SITE}/crawlway.*.wasm ${SITE}/crawlway.*.data
     ${SITE}/crawlway.*.js.gz ${SITE}/crawlway.*.wasm.gz ${SITE}/crawlway.*.data.gz)

# Emscripten's loader names its data package with a random UUID, which only
# a preload cache the page does not use reads; one made from the data's hash
# instead makes two builds of the same source the same, byte for byte.
file(SHA256 ${GAME}/crawlway.data data_hash)
string(REGEX REPLACE "^(........)(....)(....)(....)(............).*" "\\1-\\2-\\3-\\4-\\5"
       data_uuid "${data_hash}")
file(READ ${GAME}/crawlway.js loader)
string(REGEX REPLACE "\"package_uuid\":\"[0-9a-f-]+\"" "\"package_uuid\":\"${data_uuid}\""
       fixed "${loader}")
if(NOT fixed STREQUAL loader)
  file(WRITE ${GAME}/crawlway.js "${fixed}")
endif()

set(sources "")
foreach(kind js wasm data)
  file(SHA256 ${GAME}/crawlway.${kind} hash)
  string(SUBSTRING ${hash} 0 16 short)
  set(name crawlway.${short}.${kind})
  list(REMOVE_ITEM stale ${SITE}/${name} ${SITE}/${name}.gz)
  if(NOT EXISTS ${SITE}/${name})
    file(COPY_FILE ${GAME}/crawlway.${kind} ${SITE}/${name})
  endif()
  string(TOUPPER ${kind} KIND)
  set(GAME_${KIND} ${name})
  set(GAME_${KIND}_SHA256 ${hash})
  string(APPEND sources "${hash} ${name}\n")
endforeach()
if(stale)
  file(REMOVE ${stale})
endif()
file(SIZE ${GAME}/crawlway.data GAME_DATA_SIZE)
file(SIZE ${GAME}/crawlway.wasm GAME_WASM_SIZE)
hex_to_base64(${GAME_JS_SHA256} GAME_JS_INTEGRITY)

# The page's scripts go inside it: one file fewer to fetch, and to keep in step.
set(PAGE_SCRIPTS "")
foreach(script input.js page.js update.js load.js runs.js board.js)
  file(READ ${WEB}/${script} text)
  string(APPEND PAGE_SCRIPTS "${text}")
endforeach()
# The cover's "How to play" is the README's list of that name, as HTML
# list items: the two never differ.
file(READ ${WEB}/../README.md readme)
string(FIND "${readme}" "\n## How to play\n" at)
if(at LESS 0)
  message(FATAL_ERROR "README.md has no section \"How to play\" for the page's cover")
endif()
string(SUBSTRING "${readme}" ${at} -1 howto)
string(REGEX REPLACE "^\n## How to play\n\n- " "" howto "${howto}")
string(FIND "${howto}" "\n\n" end)
string(SUBSTRING "${howto}" 0 ${end} howto)
string(REPLACE "&" "&amp;" howto "${howto}")
string(REPLACE "<" "&lt;" howto "${howto}")
string(REPLACE ">" "&gt;" howto "${howto}")
string(REPLACE "\n- " "</li><li>" howto "${howto}")
string(REGEX REPLACE "\n +" " " howto "${howto}")
set(HOW_TO_PLAY "<li>${howto}</li>")

file(SHA256 ${WEB}/index.html page)
string(SHA256 build "${sources}${page}${PAGE_SCRIPTS}${HOW_TO_PLAY}")
string(SUBSTRING ${build} 0 16 CRAWLWAY_BUILD)
configure_file(${WEB}/index.html ${SITE}/index.html @ONLY)

# The worker keeps every file of the folder, each checked against its hash;
# "./" is the page.
file(GLOB files RELATIVE ${SITE} ${SITE}/*)
# board.json is the host's setting, to be changed without a new build: the
# worker leaves it to the network.
list(REMOVE_ITEM files sw.js board.json)
list(FILTER files EXCLUDE REGEX "\\.gz$")
list(SORT files)
file(SHA256 ${SITE}/index.html page)
set(CRAWLWAY_FILES "\n  './': '${page}'")
foreach(name IN LISTS files)
  file(SHA256 ${SITE}/${name} hash)
  string(APPEND CRAWLWAY_FILES ",\n  '${name}': '${hash}'")
endforeach()
# Rewritten only when it changes, so that the browser sees a new worker only
# for a new build.
configure_file(${WEB}/sw.js ${SITE}/sw.js @ONLY)

find_program(GZIP gzip REQUIRED)
foreach(name IN LISTS files ITEMS sw.js)
  if(name MATCHES "\\.(html|js|wasm|data|webmanifest|svg)$" AND
     (NOT EXISTS ${SITE}/${name}.gz OR ${SITE}/${name} IS_NEWER_THAN ${SITE}/${name}.gz))
    execute_process(COMMAND ${GZIP} -9 -n -c ${SITE}/${name} OUTPUT_FILE ${SITE}/${name}.gz
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
