# The two commands of the README. Each one installs what is missing, configures, builds and runs.
#   make demo   the main job: the command-line host shows what a host sees of the module and
#               of an offline process on the demo effect, natively and with the real wrapper.dll
#               under Wine, then renders a test recording through the stereo and the offline
#               type both ways and compares the renders (WAV files in build/demo/), and shows
#               the demo effect's editor in a host window under Wine (build/demo/editor.png),
#               after the validation suite (pihost validate) on the module both ways; it builds
#               no test programs, prints one line per step (the logs are in build/demo/) and ends
#               with a summary (tools/demo-summary.sh)
#   make test   every test of both builds, the ThreadSanitizer tests of the audio thread and the
#               validation suite, the RealtimeSanitizer tests of the render callback and the
#               module tests with a second identity
JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)

.PHONY: demo demo-builds demo-build-release demo-build-win32 demo-wine-prefixes test deps native win32 release test-native test-win32 test-tsan test-rtsan test-identity clean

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

# The demo builds only what it runs: the release module with its resource file, pihost and the
# demo effect natively; the Windows module, its resource file, pihost.exe (with the stand-in's
# DLLs) and the demo effect in the cross build. Both builds share one pool of $(JOBS) jobs (the
# builds' own makes join this make's job server), their output goes to build/demo/build-*.log,
# and the two Wine prefixes the demo runs in are made meanwhile.
DEMO = build/demo
DEMO_TARGETS = wrapper wrapper_resource_file pihost larksong
N = build/release/bin
W = build/win32/bin
WINE_DIR = $(CURDIR)/build/win32
SET = --set Process=Peak --set Ratio=8:1 --set "Compression=-20 dB"
# $(JOBS) jobs, unless the demo runs in the pool of a make given -j already.
DEMO_JOBS = $(if $(findstring --jobserver,$(MAKEFLAGS)),,-j $(JOBS))

# $(call demo_run,BRIEF,LOG,COMMAND): says what runs, then runs it with its whole output (after
# the command itself) in $(DEMO)/LOG; a failure shows the log's end and stops the demo.
demo_run = echo 'demo: $(subst ','\'',$(1))'; { echo '$$ $(subst ','\'',$(3))'; $(3); } > $(DEMO)/$(2) 2>&1 || \
  { tail -n 25 $(DEMO)/$(2); echo "demo: failed: $(DEMO)/$(2)"; exit 1; }
# The output of a run without its first line (the command) and without Wine's carriage returns.
demo_output = tail -n +2 $(DEMO)/$(1) | tr -d '\r'
# The lines of a Wine run's output that differ from the native run's.
demo_differ = $(call demo_output,$(1)) > $(DEMO)/.native; $(call demo_output,$(2)) > $(DEMO)/.wine; \
  diff --changed-group-format='%>' --unchanged-group-format='' $(DEMO)/.native $(DEMO)/.wine | sed 's/^/  /'; \
  if cmp -s $(DEMO)/.native $(DEMO)/.wine; then echo "  (the same as natively)"; fi; rm -f $(DEMO)/.native $(DEMO)/.wine

# The builds come first, as a prerequisite: the demo's commands take the type codes from the
# release build's identity.env.
demo-builds: deps
	@mkdir -p $(DEMO)
	@echo "demo: building the release module, pihost and the demo effect (build/release) and the Windows module and pihost.exe (build/win32)"
	+@start=$$(date +%s); $(MAKE) --no-print-directory $(DEMO_JOBS) demo-build-release demo-build-win32 demo-wine-prefixes && \
	  echo "demo: built in $$(( $$(date +%s) - start )) s"

demo: demo-builds
	@echo "== what a host sees of the module, natively"
	@$(call demo_run,pihost info wrapper.so,info-native.log,$(N)/pihost info $(N)/wrapper.so); $(call demo_output,info-native.log)
	@$(call demo_run,pihost controls wrapper.so $(OFFLINE) (its controls set as the host's editor does),controls-native.log,\
	  $(N)/pihost controls $(N)/wrapper.so $(OFFLINE) --set Process=RMS --param Output=0.5); $(call demo_output,controls-native.log)
	@echo "== the same of wrapper.dll under Wine (pihost.exe); the lines that differ from the native"
	@$(call demo_run,pihost.exe info wrapper.dll,info-wine.log,cmake/wine-run.sh $(W)/pihost.exe info $(W)/wrapper.dll); \
	  $(call demo_differ,info-native.log,info-wine.log)
	@$(call demo_run,pihost.exe controls wrapper.dll $(OFFLINE),controls-wine.log,\
	  cmake/wine-run.sh $(W)/pihost.exe controls $(W)/wrapper.dll $(OFFLINE) --set Process=RMS --param Output=0.5); \
	  $(call demo_differ,controls-native.log,controls-wine.log)
	@echo "== renders of a test recording through '$(STEREO)' and '$(OFFLINE)', natively and under Wine ($(DEMO)/)"
	@$(call demo_run,pihost make-test-recording drums.wav,make-test-recording.log,$(N)/pihost make-test-recording $(DEMO)/drums.wav)
	@$(call demo_run,pihost render wrapper.so $(STEREO) drums.wav native-$(STEREO).wav $(SET),render-native-$(STEREO).log,\
	  $(N)/pihost render $(N)/wrapper.so $(STEREO) $(DEMO)/drums.wav $(DEMO)/native-$(STEREO).wav $(SET) --json)
	@$(call demo_run,pihost render wrapper.so $(OFFLINE) drums.wav native-$(OFFLINE).wav --mix ...,render-native-$(OFFLINE).log,\
	  $(N)/pihost render $(N)/wrapper.so $(OFFLINE) $(DEMO)/drums.wav $(DEMO)/native-$(OFFLINE).wav --mix $(SET) --json)
	@$(call demo_run,pihost render --wine wrapper.dll $(STEREO) drums.wav wine-$(STEREO).wav ...,render-wine-$(STEREO).log,\
	  $(N)/pihost render --wine $(W)/wrapper.dll $(STEREO) $(DEMO)/drums.wav $(DEMO)/wine-$(STEREO).wav $(SET) --json)
	@$(call demo_run,pihost render --wine wrapper.dll $(OFFLINE) drums.wav wine-$(OFFLINE).wav --mix ...,render-wine-$(OFFLINE).log,\
	  $(N)/pihost render --wine $(W)/wrapper.dll $(OFFLINE) $(DEMO)/drums.wav $(DEMO)/wine-$(OFFLINE).wav --mix $(SET) --json)
	@for t in $(STEREO) $(OFFLINE); do $(call demo_output,render-native-$$t.log) > $(DEMO)/render-native-$$t.json; \
	  $(call demo_output,render-wine-$$t.log) > $(DEMO)/render-wine-$$t.json; done
	@$(call demo_run,pihost compare native-$(STEREO).wav wine-$(STEREO).wav,compare-$(STEREO).log,\
	  $(N)/pihost compare $(DEMO)/native-$(STEREO).wav $(DEMO)/wine-$(STEREO).wav --json); \
	  $(call demo_output,compare-$(STEREO).log) > $(DEMO)/compare-$(STEREO).json
	@$(call demo_run,pihost compare native-$(OFFLINE).wav wine-$(OFFLINE).wav,compare-$(OFFLINE).log,\
	  $(N)/pihost compare $(DEMO)/native-$(OFFLINE).wav $(DEMO)/wine-$(OFFLINE).wav --json); \
	  $(call demo_output,compare-$(OFFLINE).log) > $(DEMO)/compare-$(OFFLINE).json
	@echo "== the validation suite on the module, natively and with the real wrapper.dll under Wine"
	@echo "demo: pihost validate wrapper.so"; $(N)/pihost validate $(N)/wrapper.so > $(DEMO)/validate-native.log 2>&1; \
	  grep -E '^(FAIL|warn) ' $(DEMO)/validate-native.log; true
	@echo "demo: pihost validate --wine wrapper.dll"; $(N)/pihost validate --wine $(W)/wrapper.dll > $(DEMO)/validate-wine.log 2>&1; \
	  tr -d '\r' < $(DEMO)/validate-wine.log | grep -E '^(FAIL|warn) '; true
	@echo "== the plug-in window: the demo effect's editor in a host window under Wine"
	@$(call demo_run,pihost editor --wine wrapper.dll $(STEREO) --screenshot editor.png,editor.log,\
	  $(N)/pihost editor --wine $(W)/wrapper.dll $(STEREO) --seconds 2.2 --set "Compression=-20 dB" --screenshot $(DEMO)/editor.png)
	@bash tools/demo-summary.sh $(DEMO) $(STEREO) $(OFFLINE)

# The demo's builds and Wine prefixes, made by `make demo` side by side.
demo-build-release demo-build-win32: demo-build-%:
	@mkdir -p $(DEMO)
	+@{ cmake --preset $* && cmake --build --preset $* --target $(DEMO_TARGETS); } > $(DEMO)/build-$*.log 2>&1 || \
	  { tail -n 30 $(DEMO)/build-$*.log; echo "demo: the $* build failed: $(DEMO)/build-$*.log"; exit 1; }
demo-wine-prefixes:
	@mkdir -p $(WINE_DIR)
	@WRAPPER_WINE_BUILD_DIR=$(WINE_DIR) cmake/wine-run.sh cmd /c exit 0 > $(DEMO)/wine-prefix.log 2>&1 || true
	@WRAPPER_WINE_BUILD_DIR=$(WINE_DIR) cmake/wine-x-run.sh cmd /c exit 0 >> $(DEMO)/wine-prefix.log 2>&1 || true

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
