# Debian packages that the build, the tests and the demo need; sourced by
# scripts/demo and scripts/test. Installs what is missing when it can (root,
# or sudo without a password), else prints the apt-get line and fails.
kalo_packages="cmake g++ clang libclang-rt-14-dev make pkg-config libgtest-dev libgmock-dev
  libbenchmark-dev jbig2dec libjbig2dec0-dev ghostscript poppler-utils mupdf-tools qpdf
  netpbm libleptonica-dev libtiff-dev libtiff-tools"

kalo_install_packages() {
  missing=""
  for p in $kalo_packages "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
  else
    echo "missing packages:$missing" >&2
    echo "install them with: sudo apt-get install$missing" >&2
    return 1
  fi
}
