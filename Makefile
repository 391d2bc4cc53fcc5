# The two commands of the README. Each one installs what is missing, configures, builds and runs.
#   make demo   the main job: the command-line host shows what a host sees of the module and
#               of an offline process on the demo effect, natively and with the real wrapper.dll
#               under Wine, then renders a test recording through the stereo and the offline
#               type both ways and compares the renders (WAV files in build/demo/), and shows
#               the demo effect's editor in a host window under Wine (build/demo/editor.png),
#               after the validation suite (pihost validate) on the module both ways
#   make test   every test of both builds, the ThreadSanitizer tests of the audio thread and the
#               validation suite, the RealtimeSanitizer tests of the render callback and the
#               module tests with a second identity
JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)

.PHONY: demo test deps native win32 release test-native test-win32 test-tsan test-rtsan test-identity clean

deps:
	@bash tools/setup-deps.sh

release: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

native: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

win32: deps
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

# The identity's type codes, as the release build wrote them (read once that build is made).
identity = $(shell sed -n 's/^$(1)=//p' build/release/identity/identity.env)
STEREO = $(call identity,WRAPPER_TYPE_STEREO)
OFFLINE = $(call identity,WRAPPER_TYPE_OFFLINE)

demo: release win32
	@echo "== native module"
	build/release/bin/pihost info build/release/bin/wrapper.so
	build/release/bin/pihost controls build/release/bin/wrapper.so $(OFFLINE) --set "0: Process=RMS" --value 8=0
	@echo "== wrapper.dll under Wine"
	cmake/wine-run.sh build/win32/bin/pihost.exe info build/win32/bin/wrapper.dll
	cmake/wine-run.sh build/win32/bin/pihost.exe controls build/win32/bin/wrapper.dll $(OFFLINE) --set "0: Process=RMS" --value 8=0
	@echo "== renders of a test recording (build/demo/)"
	@mkdir -p build/demo
	build/release/bin/pihost make-test-recording build/demo/drums.wav
	build/release/bin/pihost render build/release/bin/wrapper.so $(STEREO) build/demo/drums.wav build/demo/native-$(STEREO).wav \
	  --set "0: Process=Peak" --set "2: Ratio=8:1" --set "5: Compression=-20 dB"
	build/release/bin/pihost render build/release/bin/wrapper.so $(OFFLINE) build/demo/drums.wav build/demo/native-$(OFFLINE).wav \
	  --mix --set "0: Process=Peak" --set "2: Ratio=8:1" --set "5: Compression=-20 dB"
	build/release/bin/pihost render --wine build/win32/bin/wrapper.dll $(STEREO) build/demo/drums.wav build/demo/wine-$(STEREO).wav \
	  --set "0: Process=Peak" --set "2: Ratio=8:1" --set "5: Compression=-20 dB"
	build/release/bin/pihost render --wine build/win32/bin/wrapper.dll $(OFFLINE) build/demo/drums.wav build/demo/wine-$(OFFLINE).wav \
	  --mix --set "0: Process=Peak" --set "2: Ratio=8:1" --set "5: Compression=-20 dB"
	@echo "== native against Wine"
	build/release/bin/pihost compare build/demo/native-$(STEREO).wav build/demo/wine-$(STEREO).wav
	build/release/bin/pihost compare build/demo/native-$(OFFLINE).wav build/demo/wine-$(OFFLINE).wav
	@echo "== the validation suite on the demo effect, natively and with the real wrapper.dll under Wine"
	build/release/bin/pihost validate build/release/bin/wrapper.so
	build/release/bin/pihost validate --wine build/win32/bin/wrapper.dll
	@echo "== the plug-in window: the demo effect's editor in a host window under Wine (build/demo/editor.png)"
	build/release/bin/pihost editor --wine build/win32/bin/wrapper.dll $(STEREO) --seconds 2.2 \
	  --set "5: Compression=-20 dB" --screenshot build/demo/editor.png

# The native suite's --wine tests (renders, editor screenshots) drive the cross build's wrapper.dll,
# so the cross build is made first.
test-native: native win32
	ctest --preset native -j $(JOBS)

test-win32: win32
	ctest --preset win32 -j $(JOBS)

# The ThreadSanitizer build makes and runs only the tests that race the audio thread against
# state transfers and against the idle that delivers its automation (and what they link), and
# the validation suite (each test in a process of its own, so that a race reported there fails
# that test), not the whole tree. The suite under Wine is left to the other builds.
TSAN_TARGETS = bridge_transfer_test bridge_render_test pihost wrapper wrapper_resource_file larksong vstprobe_core \
  probecore nocorelib
test-tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS) --target $(TSAN_TARGETS)
	ctest --preset tsan -j $(JOBS) -R '^(bridge_(transfer|render)_test|pihost_validate_.*)$$' -E '^pihost_validate_wine$$'

# The RealtimeSanitizer build (clang 22) makes the programs that render through the engine's
# render callback and the offline render, both marked non-blocking: any allocation, lock or system
# call on the render thread from there on (adaptor, bridge render, effect) stops the test. The
# in-process probe records its calls, so besides the demo effect and the framework's test process
# only the probe standing in for the core lib runs here (it keeps no log there): offline with 64
# channels, with one output and with a latency told in its first call, in real time with one
# output, and in the real module's real-time test a process whose render asks for idle time,
# deleted while the engine renders it (module_test builds bin/probecore for that). The validation
# suite on the demo effect runs here too, so that its render-thread count and the sanitizer see
# the same renders.
RTSAN_TESTS = framework_adaptor_test|module_test|pihost_recordings|pihost_render_larksong_LSG[sa]|pihost_validate_larksong|pihost_render_offline_(many_channels|one_output|late_latency)|pihost_render_realtime_one_output
test-rtsan: deps
	cmake --preset rtsan >/dev/null
	cmake --build --preset rtsan -j $(JOBS) --target framework_adaptor_test module_test pihost wrapper larksong vstprobe_core probecore
	RTSAN_OPTIONS=external_symbolizer_path=/usr/lib/llvm-22/bin/llvm-symbolizer \
	  ctest --preset rtsan -R '^($(RTSAN_TESTS))$$'

# A native build with the second identity of the tests (tests/identity/other.cmake: other names
# and codes, the demo effect under another core-lib file name, no control records) makes only what
# the module tests need and runs them: the real module's tests, the page-table document against the
# published controls, and pihost's renders on the demo effect and on the probe as the core lib.
IDENTITY_TARGETS = module_test editor_module_test pagetable_test wrapper wrapper_resource_file wrapper_pagetable_xml larksong \
  pihost vstprobe_core probecore
test-identity: deps
	cmake --preset identity >/dev/null
	cmake --build --preset identity -j $(JOBS) --target $(IDENTITY_TARGETS)
	ctest --preset identity -R '^(module_test|editor_module_test|pagetable_test|pihost_recordings|pihost_render_.*|pihost_compare_nan|pihost_validate_(larksong|probe|catches_.*))$$' \
	  -E '^pihost_render_wine$$'

test: test-native test-win32 test-tsan test-rtsan test-identity

clean:
	rm -rf build
