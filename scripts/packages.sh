# Package lists shared by scripts/run and scripts/test.
BUILD_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-websockets-dev qt6-multimedia-dev
    libxcb1-dev libxcb-xfixes0-dev libxcb-shape0-dev libxcb-xinput-dev libxcb-randr0-dev
    libxcb-ewmh-dev libxcb-icccm4-dev libxcb-dpms0-dev libxcb-shm0-dev libxcb-damage0-dev
    libespeak-ng-dev libavahi-client-dev libpulse-dev
    libhiredis-dev # the relay's Redis client, for several relay processes
)
RUN_PACKAGES=(
    fonts-comic-neue fonts-dejavu-core fonts-liberation2 fonts-noto-color-emoji
    unifont # pixel glyphs for the letters of names the pixel font does not draw (read at run time)
    qt6-qpa-plugins libqt6sql6-sqlite
    avahi-daemon dbus
    libpulse0
)
TEST_PACKAGES=(
    libgtest-dev libgmock-dev
    xvfb openbox tint2 xcompmgr xdotool x11-utils xterm
    x11-xkb-utils # setxkbmap: another keyboard layout for the keyboard reader
    dbus-daemon pulseaudio pulseaudio-utils
    xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
    clang-format
    clang-tidy # scripts/tidy
    iproute2 util-linux dbus-bin
    openssl
    postgresql libqt6sql6-psql
    redis-server haproxy # several relay processes behind one address (scripts/cluster-session)
    ffmpeg # the film studio's encoder (ffmpeg and ffprobe, with libx264)
    weston xwayland qt6-wayland # a real Wayland session with XWayland (scripts/wayland-session)
    desktop-file-utils appstream groff-base systemd # the installed files' own checkers
    faketime # libfaketime: the reliability suite moves his clock back and forward
)
# Only for the benchmarks in bench/ (not installed by scripts/test): a reference program to measure
# against.
BENCH_PACKAGES=(
    oneko
    libboost-dev # relay_bench --beast: the same relay work on Boost.Beast, to compare
)
