# Sourced by the benchmark scripts: the inputs they make from the project's
# signal generator, made one way everywhere, so that one script's figures can
# stand beside another's (run_bench.sh and tool_speed.sh even share their
# files in BUILD_DIR/bench-input).

# make_music SIGNAL SECONDS FILE: SECONDS seconds of music-like material at
# 44.1 kHz in stereo, encoded as FILE's extension says: .mp3 at 320 kbps
# joint stereo (lame), .flac (flac). A FILE already there is kept; a new one
# appears whole or not at all.
make_music() {
  local signal=$1 seconds=$2 file=$3
  [ -f "$file" ] && return
  "$signal" music 44100 2 "$seconds" "$file.wav"
  case "$file" in
    *.mp3) lame --quiet --noreplaygain -b 320 -m j --resample 44.1 "$file.wav" "$file.tmp" ;;
    *.flac) flac --silent --force -o "$file.tmp" "$file.wav" ;;
  esac
  rm "$file.wav"
  mv "$file.tmp" "$file"
}

# make_batch SIGNAL DIR: DIR/batch with twenty copies of one minute of that
# material at 192 kbps: every file costs the same, so that neither of two
# jobs waits for the other at the end.
make_batch() {
  local signal=$1 dir=$2 i
  mkdir -p "$dir/batch"
  "$signal" music 44100 2 60 "$dir/minute.wav"
  lame --quiet --noreplaygain -b 192 --resample 44.1 "$dir/minute.wav" "$dir/minute.mp3"
  for i in $(seq -w 1 20); do cp "$dir/minute.mp3" "$dir/batch/track$i.mp3"; done
}
