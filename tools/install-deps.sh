#!/usr/bin/env bash
# Installs the Debian packages that building and testing Dalverin needs, when
# any is missing.  Needs root (or sudo) only when something must be installed.
set -euo pipefail
pkgs=(cmake ninja-build g++ clang libclang-rt-dev lld gfortran libgtest-dev ccache
      python3 python3-numpy python3-scipy python3-mpmath
      python3-spglib python3-gemmi python3-cctbx python3-periodictable python3-pycifrw
      libxy-bin fityk libavogadro-data python3-pymatgen python3-statsmodels grace
      libfltk1.3-dev xvfb xauth xdotool x11-apps openbox netpbm python3-pil python3-vtk9 parallel)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
