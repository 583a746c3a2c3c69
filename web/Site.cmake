# Finishes the browser version's folder after each build (cmake -P, with
# SITE and TEMPLATE set): the service worker, named for a hash of every file
# it keeps, and gzip-compressed copies for servers that send them as they are.
file(GLOB files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files sw.js)
list(FILTER files EXCLUDE REGEX "\\.gz$")
list(SORT files)

set(hashes "")
set(CRAWLWAY_FILES "'./'")
foreach(name IN LISTS files)
  file(SHA256 ${SITE}/${name} hash)
  string(APPEND hashes "${hash} ${name}\n")
  string(APPEND CRAWLWAY_FILES ", '${name}'")
endforeach()
string(SHA256 build "${hashes}")
string(SUBSTRING ${build} 0 16 CRAWLWAY_BUILD)
# Rewritten only when it changes, so that the browser sees a new worker only
# for a new build.
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)

find_program(GZIP gzip REQUIRED)
foreach(name IN LISTS files ITEMS sw.js)
  if(name MATCHES "\\.(html|js|wasm|data|webmanifest|svg)$" AND
     (NOT EXISTS ${SITE}/${name}.gz OR ${SITE}/${name} IS_NEWER_THAN ${SITE}/${name}.gz))
    execute_process(COMMAND ${GZIP} -9 -n -c ${SITE}/${name} OUTPUT_FILE ${SITE}/${name}.gz
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
