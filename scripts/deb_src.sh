# Sourced by the set-up scripts. libmad's source is fetched with
# `apt-get source --download-only libmad`, which reads deb-src lists: add one
# beside the machine's deb lists when there is none. Returns 0 when the
# package lists must be updated (an entry was added, or no source list was
# ever fetched). Needs $sudo set.
add_deb_src() {
  local added=1
  if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        $sudo tee /etc/apt/sources.list.d/quelvane-deb-src.sources >/dev/null
    else
      grep -hE '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' |
        $sudo tee /etc/apt/sources.list.d/quelvane-deb-src.list >/dev/null
    fi
    added=0
  fi
  ls /var/lib/apt/lists/*_Sources* >/dev/null 2>&1 || added=0
  return $added
}
