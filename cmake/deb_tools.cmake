# The tools behind the Debian package's Depends: dpkg-shlibdeps, of
# dpkg-dev, which needs file. kelda_missing_deb_tools(out) sets `out` to
# those not found, joined by " and ", empty when both are there;
# KELDA_DEB_TOOLS_HINT says what to install.
set(KELDA_DEB_TOOLS_HINT "apt-get install dpkg-dev file")

function(kelda_missing_deb_tools out)
  set(missing "")
  foreach(tool file dpkg-shlibdeps)
    find_program(found_${tool} ${tool} NO_CACHE)
    if(NOT found_${tool})
      list(APPEND missing ${tool})
    endif()
  endforeach()
  list(JOIN missing " and " missing)
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()
