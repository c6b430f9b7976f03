# SPDX-License-Identifier: BSD-2-Clause
# Debian packages, sourced by scripts/demo and scripts/test. The tool needs
# the first list to build and run (the demo renders its sample pages with
# Ghostscript and checks the PDF with qpdf; a PDF input is read and written
# through qpdf's library, its fax and JBIG2 images decoded by libtiff and
# jbig2dec); the tests need the second too: clang and its runtimes for the
# sanitizers, clang-format for the layout check, GoogleTest and Benchmark,
# the decoders and renderers that read our output back, the image tools
# that make fixtures, FreeType and the faces the confusable suite is set
# in, and OCRmyPDF with tesseract's English for the plugin's test. npm (for
# pdf.js) is kalo_npm_packages, installed only where the machine has no npm
# of its own: a Node.js from elsewhere holds its own npm, which Debian's npm
# package conflicts with.
kalo_tool_packages="cmake g++ make pkg-config libleptonica-dev libtiff-dev ghostscript qpdf libqpdf-dev
  libjbig2dec0-dev"
kalo_test_packages="clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev jbig2dec
  poppler-utils mupdf-tools netpbm libtiff-tools ocrmypdf tesseract-ocr tesseract-ocr-eng libfreetype-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-urw-base35 fonts-noto-mono fonts-liberation"
kalo_npm_packages="nodejs npm"

# Installs the named packages that are missing when it can (root, or sudo
# without a password), else prints the apt-get line and fails.
kalo_install_packages() {
  missing=""
  for p in "$@"; do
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
