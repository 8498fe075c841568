#!/usr/bin/env bash
# Starts the tool from its program folder (the build tree).
set -euo pipefail
BUILD=$1
cd "$BUILD"
exec ./velquist
