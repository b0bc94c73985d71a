# The layers of the library and what each one's code may include.
#
# A layer is one folder and one static library. Its row in the table of the
# top-level CMakeLists.txt names the layers it may use; what those expose comes
# with them (core uses net, net uses store: core sees store's headers). A
# layer never reaches up or sideways, and the build makes that a fact:
#
# - A layer exposes its public headers, every header of its folder but those
#   under detail/, as links in <build>/layers/public/<target>/; that folder is
#   its only public include path, so a target sees a layer's headers only when
#   it links the layer. Its detail/ headers are linked into
#   <build>/layers/private/<target>/, which only the layer's own targets and
#   its tests (tests/<folder name>/) see.
# - The programs around the library (sandbox/, tools/, tests/, bench/, fuzz/)
#   see their own folder (tests/<name>/ for a test folder), the folders of the
#   sources they compile and the layers they link. Tests and benchmarks also
#   see tests/support/ and the test folders of the layers they may use.
# - Every header of the tree also stands in <build>/layers/forbidden/ as a
#   one-line #error that names its layer. The compiler searches that folder
#   last (-idirafter), so an include across a forbidden line stops the build
#   with that message.
# - A layer linking a layer outside its row, or a target of the programs
#   around it, fails the configure step; so do a missing part of the tree and
#   a layer folder that does not define its target.
#
# The form `#include "store/DBInterface.h"` stays what it was: the links keep
# each header's path below the source root.

set(PARENTS_LAYER_DIR ${PROJECT_BINARY_DIR}/layers)
# Made afresh at every configure, so that a header removed from the tree is
# gone from the views too. A header added is seen by the globs below, which the
# build checks before it compiles (CONFIGURE_DEPENDS).
file(REMOVE_RECURSE ${PARENTS_LAYER_DIR})
file(MAKE_DIRECTORY ${PARENTS_LAYER_DIR}/forbidden)
add_compile_options("SHELL:-idirafter ${PARENTS_LAYER_DIR}/forbidden")

# One row of the table: the layer's target, its folder below the source root
# and the layers it may use. Rows go from the bottom up: a layer uses only
# rows above its own, so the table has no circle.
function(parents_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "USES")
  get_property(known GLOBAL PROPERTY PARENTS_LAYERS)
  set(reach ${arg_USES})
  foreach(used IN LISTS arg_USES)
    if(NOT used IN_LIST known)
      message(FATAL_ERROR "Layer ${target} uses ${used}, which is not a row above it in the layer table")
    endif()
    get_property(below GLOBAL PROPERTY PARENTS_LAYER_REACH_${used})
    list(APPEND reach ${below})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set_property(GLOBAL APPEND PROPERTY PARENTS_LAYERS ${target})
  set_property(GLOBAL PROPERTY PARENTS_LAYER_FOLDER_${target} ${folder})
  set_property(GLOBAL PROPERTY PARENTS_LAYER_REACH_${target} ${reach})
endfunction()

# Adds the parts of the tree, each a folder with its CMakeLists.txt; a missing
# one fails the configure step. A macro, so that what a part sets in its
# parent's scope (the skeleton database's path) reaches the top level.
macro(parents_add_parts)
  foreach(_part ${ARGN})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${_part}/CMakeLists.txt)
      message(FATAL_ERROR "Part ${_part}/ of the tree is missing: there is no ${_part}/CMakeLists.txt")
    endif()
    add_subdirectory(${_part})
  endforeach()
endmacro()

# The layer whose folder holds `path` (relative to the source root), or "".
# The deepest folder wins: content/download/ is a layer of its own inside
# content/.
function(_parents_layer_of path out)
  get_property(layers GLOBAL PROPERTY PARENTS_LAYERS)
  set(found "")
  set(found_length 0)
  foreach(layer IN LISTS layers)
    get_property(folder GLOBAL PROPERTY PARENTS_LAYER_FOLDER_${layer})
    string(LENGTH "${folder}" length)
    if((path STREQUAL folder OR path MATCHES "^${folder}/") AND length GREATER found_length)
      set(found ${layer})
      set(found_length ${length})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The folder a program's file belongs to: tests/<name> below tests/, else the
# first folder of its path (tools, bench, fuzz, sandbox).
function(_parents_area_of path out)
  if(path MATCHES "^(tests/[^/]+)")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  elseif(path MATCHES "^([^/]+)")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

function(_parents_link from to)
  get_filename_component(folder ${to} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(CREATE_LINK ${from} ${to} SYMBOLIC RESULT failed)
  if(failed)
    message(FATAL_ERROR "Cannot link ${to} to ${from}: ${failed}")
  endif()
endfunction()

function(_parents_forbid header text)
  file(WRITE ${PARENTS_LAYER_DIR}/forbidden/${header}
       "// Stands in for ${header} where it may not be included (cmake/Layers.cmake).\n#error \"${text}\"\n")
endfunction()

# The layers a target may reach through what it links: the layers it links
# and their rows, also through the libraries of tests/support it links.
function(_parents_reach target out)
  set(reach "")
  set(seen "")
  set(queue ${target})
  get_property(layers GLOBAL PROPERTY PARENTS_LAYERS)
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(links ${current} LINK_LIBRARIES)
    get_target_property(interface_links ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface_links)
      if(link MATCHES "^\\$<LINK_ONLY:(.+)>$")
        set(link ${CMAKE_MATCH_1})
      endif()
      if(NOT TARGET ${link})
        continue()
      endif()
      get_target_property(imported ${link} IMPORTED)
      if(imported)
        continue()
      endif()
      if(link IN_LIST layers)
        get_property(below GLOBAL PROPERTY PARENTS_LAYER_REACH_${link})
        list(APPEND reach ${link} ${below})
      else()
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES reach)
  set(${out} "${reach}" PARENT_SCOPE)
endfunction()

# The folder below the source root where `target` is defined ("" for the top).
function(_parents_folder_of target out)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# The targets of the tree's own folders that `target` links directly: no
# system package, no helper of the top level (warnings, rapidjson).
function(_parents_tree_links target out)
  set(found "")
  get_target_property(links ${target} LINK_LIBRARIES)
  foreach(link IN LISTS links)
    if(NOT TARGET ${link} OR link STREQUAL target)
      continue()
    endif()
    get_target_property(imported ${link} IMPORTED)
    _parents_folder_of(${link} folder)
    if(NOT imported AND NOT folder STREQUAL "")
      list(APPEND found ${link})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Every target defined below `dir`, in every folder below it.
function(_parents_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _parents_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# The layers: checks each one's target and links, links its headers into
# its public and private folders and writes their stand-ins.
function(_parents_wire_layers)
  get_property(layers GLOBAL PROPERTY PARENTS_LAYERS)
  foreach(layer IN LISTS layers)
    get_property(folder GLOBAL PROPERTY PARENTS_LAYER_FOLDER_${layer})
    get_property(reach GLOBAL PROPERTY PARENTS_LAYER_REACH_${layer})
    if(NOT TARGET ${layer})
      message(FATAL_ERROR "${folder}/CMakeLists.txt defines no target ${layer}, the layer of ${folder}/")
    endif()
    _parents_tree_links(${layer} links)
    foreach(link IN LISTS links)
      _parents_folder_of(${link} link_folder)
      if(link IN_LIST layers)
        if(NOT link IN_LIST reach)
          string(REPLACE ";" ", " may "${reach}")
          if(may STREQUAL "")
            set(may "no other layer")
          endif()
          message(FATAL_ERROR "Layer ${layer} (${folder}/) links ${link}, which is not below it: "
                              "${layer} may use ${may} (the layer table in CMakeLists.txt)")
        endif()
      else()
        message(FATAL_ERROR "Layer ${layer} (${folder}/) links ${link} of ${link_folder}/, "
                            "which is not a layer: the library links only its layers")
      endif()
    endforeach()

    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    set(public ${PARENTS_LAYER_DIR}/public/${layer})
    set(private ${PARENTS_LAYER_DIR}/private/${layer})
    file(MAKE_DIRECTORY ${public} ${private})
    foreach(header IN LISTS headers)
      _parents_layer_of(${header} owner)
      if(NOT owner STREQUAL layer)
        continue()  # a header of a layer inside this one's folder
      endif()
      if(header MATCHES "/detail/")
        _parents_link(${PROJECT_SOURCE_DIR}/${header} ${private}/${header})
        _parents_forbid(${header} "${header} is private to the layer ${layer} (${folder}/): only its own code and its tests include it")
      else()
        _parents_link(${PROJECT_SOURCE_DIR}/${header} ${public}/${header})
        _parents_forbid(${header} "${header} is a header of the layer ${layer} (${folder}/), which is not among the layers this target may use: a target sees the layers it links, and a layer links only the layers below it (the layer table in CMakeLists.txt)")
      endif()
    endforeach()
    target_include_directories(${layer} PUBLIC ${public} PRIVATE ${private})
  endforeach()
endfunction()

# Every other target of the tree: its own folder, the folders of its sources
# and of the program libraries it links, and for tests and benchmarks tests/support/ and the test folders of the
# layers they may use; a target defined inside a layer's folder (the shared
# library in bridge/) sees that layer as its own code does.
function(_parents_wire_programs)
  get_property(layers GLOBAL PROPERTY PARENTS_LAYERS)
  _parents_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${dir})
    if(target IN_LIST layers OR where STREQUAL "" OR type STREQUAL "UTILITY" OR type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    _parents_layer_of(${where} home_layer)
    if(home_layer)
      target_include_directories(${target} PRIVATE ${PARENTS_LAYER_DIR}/public/${home_layer}
                                                   ${PARENTS_LAYER_DIR}/private/${home_layer})
      continue()
    endif()

    _parents_area_of(${where} area)
    set(folders ${area})
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
      file(RELATIVE_PATH source_path ${PROJECT_SOURCE_DIR} ${source})
      if(NOT source_path MATCHES "^\\.\\./" AND NOT source MATCHES "^${PROJECT_BINARY_DIR}/")
        get_filename_component(source_folder ${source_path} DIRECTORY)
        _parents_area_of("${source_folder}" source_area)
        list(APPEND folders ${source_area})
      endif()
    endforeach()
    # A program library it links (the sandbox's service, the test fixtures)
    # shows its folder too: linking it is what makes its headers usable.
    _parents_tree_links(${target} links)
    foreach(link IN LISTS links)
      if(NOT link IN_LIST layers)
        _parents_folder_of(${link} link_where)
        _parents_area_of(${link_where} link_area)
        list(APPEND folders ${link_area})
      endif()
    endforeach()
    _parents_reach(${target} reach)
    set(private_dirs "")
    if(area MATCHES "^(tests|bench)")
      list(APPEND folders tests/support)
      foreach(layer IN LISTS reach)
        get_property(folder GLOBAL PROPERTY PARENTS_LAYER_FOLDER_${layer})
        get_filename_component(name ${folder} NAME)
        if(EXISTS ${PROJECT_SOURCE_DIR}/tests/${name})
          list(APPEND folders tests/${name})
        endif()
        if(area STREQUAL "tests/${name}")
          list(APPEND private_dirs ${PARENTS_LAYER_DIR}/private/${layer})
        endif()
      endforeach()
    endif()
    list(REMOVE_DUPLICATES folders)
    set(view ${PARENTS_LAYER_DIR}/views/${target})
    file(MAKE_DIRECTORY ${view})
    foreach(folder IN LISTS folders)
      if(folder AND EXISTS ${PROJECT_SOURCE_DIR}/${folder})
        _parents_link(${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder})
      endif()
    endforeach()
    target_include_directories(${target} PRIVATE ${view} ${private_dirs})
  endforeach()

  # Stand-ins for the programs' headers, which no layer includes.
  foreach(area tests tools sandbox bench fuzz)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${area}/*.h)
    foreach(header IN LISTS headers)
      _parents_forbid(${header} "${header} is not visible to this target: the library sees only its layers; a program sees its own folder, the folders of its sources and the layers it links (cmake/Layers.cmake)")
    endforeach()
  endforeach()
endfunction()

# Called once, after every part is added.
function(parents_enforce_layers)
  _parents_wire_layers()
  _parents_wire_programs()
endfunction()
