# The module's layers, bottom to top. A source of a layer may include headers of its own layer and
# of the layers below it, never of one above. A folder's layer is its name (under framework/, the
# name of the folder below it); the sources at the top of plugin/ are the module itself.
#
#   host      the host's declarations and the host libraries' import definitions
#   identity  the module's names, codes and control records (written by the build)
#   os        the thin OS interface
#   base      error codes, outputs, the component-object base, module-wide values
#   controls  the framework's controls and settings chunks
#   process   process group, types, processes, messaging; the hooks that views and adaptor install
#   adaptor   the component adaptor of real-time processes
#   views     the editor's view tree and control editors
#   vsthost   the VST 2 effect host and its host callback
#   bridge    the bridge's controls, group and processes
#   entry     module entry points, routine table, group function objects, dispatch
#   main      the OS entry point of a module
#   module    the composition root (WrapperModule.cpp)
set(WRAPPER_LAYERS host identity os base controls process adaptor views vsthost bridge entry main module)

# wrapper_layer_of(PATH OUT): the layer of a path relative to plugin/, or "" when it names none.
function(wrapper_layer_of path out)
  if(path MATCHES "^framework/([^/]+)/")
    set(name "${CMAKE_MATCH_1}")
  elseif(path MATCHES "^([^/]+)/")
    set(name "${CMAKE_MATCH_1}")
  else()
    set(name module)
  endif()
  list(FIND WRAPPER_LAYERS "${name}" rank)
  if(rank GREATER_EQUAL 0)
    set(${out} "${name}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# wrapper_check_layers(ROOT OUT): every upward include of the sources under ROOT (plugin/), one
# message per include, in OUT. A source in a folder of no layer is reported too, so that a new
# folder gets its place in the order.
function(wrapper_check_layers root out)
  get_filename_component(root "${root}" ABSOLUTE)
  file(GLOB_RECURSE sources RELATIVE "${root}" "${root}/*.h" "${root}/*.cpp" "${root}/*.inc")
  list(SORT sources)
  set(found "")
  foreach(source IN LISTS sources)
    wrapper_layer_of("${source}" layer)
    if(layer STREQUAL "")
      list(APPEND found "plugin/${source}: in a folder of no layer (place it in WRAPPER_LAYERS, cmake/LayerCheck.cmake)")
      continue()
    endif()
    list(FIND WRAPPER_LAYERS "${layer}" rank)
    file(STRINGS "${root}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "\"([^\"]+)\"")
        continue()
      endif()
      set(header "${CMAKE_MATCH_1}")
      # Includes outside the plugin's folders (the host's SDK-free headers, effects) name no layer.
      if(NOT header MATCHES "/")
        continue()
      endif()
      wrapper_layer_of("${header}" target)
      if(target STREQUAL "" OR target STREQUAL "module")
        continue()
      endif()
      list(FIND WRAPPER_LAYERS "${target}" targetRank)
      if(targetRank GREATER rank)
        list(APPEND found "plugin/${source}: layer '${layer}' includes \"${header}\" of layer '${target}' above it")
      endif()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Script mode (the layering test): cmake -DROOT=<plugin folder> -P LayerCheck.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT ROOT)
    message(FATAL_ERROR "LayerCheck.cmake: give the plugin folder as -DROOT=...")
  endif()
  wrapper_check_layers("${ROOT}" found)
  list(LENGTH found count)
  if(count GREATER 0)
    list(JOIN found "\n" text)
    list(JOIN WRAPPER_LAYERS " < " order)
    message(FATAL_ERROR "${count} upward include(s); the layers are ${order}:\n${text}")
  endif()
  message(STATUS "layers: no upward include")
endif()
