# Shared by scripts/run and scripts/test: installs the Debian packages the build needs, once.
# Sourced, not run.

# Packages: compiler and build tools, the test and benchmark frameworks, the option parser, Qt 6
# with QCustomPlot for the windows (and Qt's private headers, through which the tests send a close
# from the window system), and the fonts the windows ask for (Liberation Serif stands in
# for "Times New Roman", IPA Gothic for the about box's Japanese caption), and the locale sources
# from which the tests compile a decimal-comma locale; LAPACK (its C interface) for the converged
# solve's band LU; an X server, a window manager and the X tools that read its windows, for the
# test that places the main window under a real window manager's frame.
BANDBENDING_PACKAGES=(g++ cmake ninja-build libgtest-dev libbenchmark-dev libcli11-dev
    qt6-base-dev qt6-base-private-dev libqcustomplot-dev fonts-liberation fonts-ipafont-gothic unrtf
    locales liblapacke-dev xvfb openbox x11-utils)
# To look at the windows without a screen: a virtual X display and a screen grabber.
BANDBENDING_LOOKING_PACKAGES=(xvfb xauth imagemagick)

ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing ${missing[*]} ..."
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        -o Dpkg::Use-Pty=0 \
        "${missing[@]}" >/dev/null
}

# configure BUILD_DIR [cmake options...]: quick when the directory is already configured.
configure() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}
