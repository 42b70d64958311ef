# What a runtime image links from its VM's installation to be a Java home, shared by the image assembly and the
# Debian package: the VM is told that its home is the image (see launcher/installation/java_home.h), so everything
# the class library reads through java.home has to be there, and all of it must come from the one installation
# whose VM library the image links to. Links, not copies: an upgrade of the VM's package replaces its files, and a
# link follows where a copy (or a hard link, which keeps the replaced file) would pair the new VM with the old
# class library.
#
# The image keeps what is its own: bin/ (our launchers), lib/ (our layout, lib/amd64/..., with a link for each
# entry of the VM's lib/ beside it), and leaves out what belongs to the installation's own commands: include/
# (C headers for building against the VM), man/ (the pages of those commands), and in lib/ their flavour table
# (jvm.cfg, Debian's jvm.cfg-default), their support library (libjli.so) and the helper that runs JAR files
# (jexec, with Debian's jar.binfmt that registers it).
#
# Around a VM of release 9 or later the stand-in tool's classes lie under classes/, not in lib/tools.jar: tools
# take a lib/tools.jar under java.home for the mark of a development kit before release 9 and reach into the class
# loaders such a kit had (Debian's gradle 4.4 fails at once, casting the platform class loader to a
# URLClassLoader). The tool wrapper's class path names both places, so the tool runs from either.

# java_release_of(<libjvm> <out>): the feature release (8, 17, 25, ...) of the installation that holds the VM
# library <libjvm>, from its release file; "" without one.
function(java_release_of libjvm out)
  set(${out} "" PARENT_SCOPE)
  get_filename_component(dir "${libjvm}" DIRECTORY)
  foreach(up RANGE 4)
    get_filename_component(dir "${dir}" DIRECTORY)
    if(EXISTS "${dir}/release")
      file(STRINGS "${dir}/release" line REGEX "^JAVA_VERSION=")
      if(line MATCHES "^JAVA_VERSION=\"1\\.([0-9]+)")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      elseif(line MATCHES "^JAVA_VERSION=\"([0-9]+)")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      endif()
      return()
    endif()
  endforeach()
endfunction()

# java_home_keeps_tools_jar(<libjvm> <out>): whether an installation around the VM library <libjvm> keeps the
# stand-in tool's classes in lib/tools.jar (a VM before release 9) rather than under classes/. A VM whose release
# is unknown gets classes/, where the tool runs on every release.
function(java_home_keeps_tools_jar libjvm out)
  java_release_of("${libjvm}" release)
  set(keeps FALSE)
  if(release MATCHES "^[0-9]+$" AND release LESS 9)
    set(keeps TRUE)
  endif()
  set(${out} ${keeps} PARENT_SCOPE)
endfunction()

# java_home_linked(<entry> <out>): whether the image links <entry>, a path relative to the VM's installation with
# one component ("conf", "release") or two beginning with lib/ ("lib/modules", "lib/server").
function(java_home_linked entry out)
  set(linked TRUE)
  if(entry MATCHES "^(bin|lib|include|man)$" OR entry MATCHES "^lib/(jvm\\.cfg.*|libjli\\.so|jexec|jar\\.binfmt)$"
     OR NOT entry MATCHES "^(lib/)?[^/]+$")
    set(linked FALSE)
  endif()
  set(${out} ${linked} PARENT_SCOPE)
endfunction()

# java_home_entries(<VM home> <out>): the entries of the installation <VM home> that the image links, relative to
# it; none when the installation keeps no module image (a VM before release 9, whose class library the image
# cannot stand in for).
function(java_home_entries vm_home out)
  set(entries)
  if(EXISTS "${vm_home}/lib/modules")
    file(GLOB top RELATIVE "${vm_home}" LIST_DIRECTORIES true "${vm_home}/*")
    file(GLOB lib RELATIVE "${vm_home}" LIST_DIRECTORIES true "${vm_home}/lib/*")
    foreach(entry IN LISTS top lib)
      java_home_linked("${entry}" linked)
      if(linked)
        list(APPEND entries "${entry}")
      endif()
    endforeach()
  endif()
  set(${out} ${entries} PARENT_SCOPE)
endfunction()
