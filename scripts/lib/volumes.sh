# Loop volumes for the long test runs and the profiles, sourced by the scripts that need them.
# Each volume gets a fresh serial (the machine is shared) and is recorded so
# drop_all_volumes can unmount and detach whatever is still there.
#   make_volume KIND MEGABYTES WORKDIR   KIND: ext4, exfat or vfat; sets VOLUME_POINT
# (not run in a subshell: the lists of mounts and loop devices live in this shell)

VOLUME_MOUNTS=()
VOLUME_LOOPS=()
VOLUME_POINT=

random_serial() { # eight hexadecimal digits, not zero
  local serial
  while :; do
    serial=$(od -An -N4 -tx4 /dev/urandom | tr -d ' \n')
    [[ $serial != 00000000 && $serial != ffff* ]] && { echo "$serial"; return; }
  done
}

attach_loop() { # image; retried, other tests may reach for the same device
  local attempt device
  for ((attempt = 0; attempt < 20; attempt++)); do
    device=$(losetup -f --show "$1" 2>/dev/null) && { echo "$device"; return 0; }
    sleep 0.1
  done
  return 1
}

make_volume() {
  local kind=$1 megabytes=$2 work=$3 image point device serial uuid
  image=$(mktemp -p "$work" "volume-$kind-XXXXXX.img")
  point=$(mktemp -d -p "$work" "mnt-$kind-XXXXXX")
  VOLUME_POINT=
  truncate -s "${megabytes}M" "$image"
  serial=$(random_serial)
  case $kind in
    ext4)
      uuid="$serial-$(cut -d- -f2- /proc/sys/kernel/random/uuid)"
      mkfs.ext4 -q -F -U "$uuid" -m 0 "$image" >/dev/null
      device=$(attach_loop "$image") || return 1
      VOLUME_LOOPS+=("$device")
      mount "$device" "$point" || return 1
      ;;
    exfat)
      mkfs.exfat "$image" >/dev/null
      tune.exfat -I "0x$serial" "$image" >/dev/null
      device=$(attach_loop "$image") || return 1
      VOLUME_LOOPS+=("$device")
      mount.exfat-fuse "$device" "$point" >/dev/null 2>&1 || return 1
      ;;
    vfat)
      mkfs.vfat -i "${serial^^}" "$image" >/dev/null
      device=$(attach_loop "$image") || return 1
      VOLUME_LOOPS+=("$device")
      fusefat -o "rw+,blkdev,fsname=$device" "$device" "$point" >/dev/null || return 1
      ;;
    *) echo "make_volume: unknown kind $kind" >&2; return 1 ;;
  esac
  VOLUME_MOUNTS+=("$point")
  VOLUME_POINT=$point
}

drop_all_volumes() {
  local point device attempt
  for point in "${VOLUME_MOUNTS[@]}"; do
    mountpoint -q "$point" || continue
    for ((attempt = 0; attempt < 20; attempt++)); do
      umount "$point" 2>/dev/null && break
      sleep 0.1
    done
    mountpoint -q "$point" && umount -l "$point"
  done
  for device in "${VOLUME_LOOPS[@]}"; do
    losetup -d "$device" 2>/dev/null || true
  done
  VOLUME_MOUNTS=()
  VOLUME_LOOPS=()
}
