# The two commands: `make run` builds and plays, `make test` builds and runs
# every test headless. Both first install whatever Debian packages are missing.
# `make help` lists every target: the text after `## ` on its rule's line.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
FONT ?= /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf

# The package sets the build installs first: the tests' when tests are asked
# for.
DEPS ?= $(if $(filter test sanitize soak test-classic-sdl,$(MAKECMDGOALS)),test,run)

.PHONY: run serve test build deps deps-test data icons sanitize soak fuzz fuzz-build fuzz-replay web test-web install dsc deb test-deb sbuild autopkgtest piuparts reprotest test-deb-full clean format \
	test-classic-sdl test-handheld arm test-arm handheld-package aarch64 test-aarch64 handheld-port test-handheld-port frame-budget test-under-load help

run: build ## build, then play in data/ (installs missing packages first)
	cd data && ../$(BUILD)/crawlway

# The browser version with a board, on this machine: crawlway-board on a
# SQLite file in $(BUILD)/board-state behind scripts/serve.py, which serves
# the page on http://127.0.0.1:$(SERVE_PORT)/ and passes /api/ to the board.
# The port is asked for first, so that a taken one costs no build and says
# so in one line, make's own (with Python there to ask; serve.py asks again
# as it starts); then only the page and the board are built, not the tests.
SERVE_PORT ?= 8000
serve_port_taken = $(if $(wildcard /usr/bin/python3),$(shell scripts/serve.py --check $(SERVE_PORT) 2>&1 >/dev/null))
serve: export NODE_PATH = /usr/share/nodejs
serve: ## the browser version and its board on http://127.0.0.1:8000/ (SERVE_PORT)
	$(if $(serve_port_taken),$(error $(patsubst %.,%,$(serve_port_taken))))
	@sh scripts/install-deps.sh serve
	$(web_site)
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j2 --target crawlway-board
	@scripts/serve.py $(WEB_BUILD)/site $(BUILD)/crawlway-board data $(BUILD)/board-state $(SERVE_PORT)

# Every target with its description; a target in .PHONY without one fails
# the list, so it cannot fall behind the Makefile.
help: ## this list
	@awk -F ':.*## ' '/^\.PHONY:/ { phony = 1 } \
		phony { n = split($$0, word, /[ \t]+/); for (i = 1; i <= n; ++i) listed[word[i]] = 1; phony = /\\$$/ } \
		/^[a-z][a-z0-9-]*:[^=]*## / { printf "  %-18s %s\n", $$1, $$2; described[$$1] = 1 } \
		END { delete listed[".PHONY:"]; delete listed["\\"]; delete listed[""]; \
			for (t in listed) if (!(t in described)) { print "make help: no description for " t > "/dev/stderr"; bad = 1 } \
			exit bad }' \
		$(firstword $(MAKEFILE_LIST))

test: build ## build, then run the whole suite headless with ctest
	cd $(BUILD) && ctest --output-on-failure -j2

# The install runs in the same recipe, so it comes before configuring even
# under make -j.
build: ## install missing packages, configure and build in build/ (BUILD)
	sh scripts/install-deps.sh $(DEPS)
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j2

deps: ## install the packages building and playing need
	sh scripts/install-deps.sh run

deps-test: ## install those and the packages the tests need
	sh scripts/install-deps.sh test

# The whole suite again under the address and undefined-behaviour sanitizers.
# Full stack unwinding lets the one known leak inside the SDL layer be
# suppressed by name.
sanitize: export ASAN_OPTIONS = fast_unwind_on_malloc=0
sanitize soak: export LSAN_OPTIONS = suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0
sanitize soak: export UBSAN_OPTIONS = print_stacktrace=1:halt_on_error=1
sanitize: ## the suite again under the address and undefined-behaviour sanitizers
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Debug -DCRAWLWAY_SANITIZE=ON"

# The soak on the sanitizer build: games from start-up to shutdown with a
# seeded bot at the buttons, for SOAK_FRAMES frames on a virtual clock. Fails
# on a sanitizer finding or when memory grows by more than SOAK_RSS_MB. The
# sanitizer keeps up to 16 MB of freed memory aside (256 by default), so that
# the memory read over time is the game's own.
SOAK_SEED ?= 1
SOAK_FRAMES ?= 100000
SOAK_RSS_MB ?= 32
soak: export ASAN_OPTIONS = fast_unwind_on_malloc=0:quarantine_size_mb=16
soak: ## SOAK_FRAMES frames of play by a seeded bot on the sanitizer build
	sh scripts/install-deps.sh test
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCRAWLWAY_SANITIZE=ON
	cmake --build build-sanitize -j2 --target crawlway_soak
	cd data && ../build-sanitize/tests/crawlway_soak --seed $(SOAK_SEED) --frames $(SOAK_FRAMES) --rss-growth-mb $(SOAK_RSS_MB)

# The fuzz targets for pictures, sounds, the font, run links and the board's
# request reading, built with clang's
# libFuzzer in a build of their own. `make fuzz` fuzzes each for FUZZ_SECONDS;
# `make fuzz-replay` runs each once over its seeds and every input that ever
# failed (fuzz/regressions/), as CI does.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz-build: ## build the fuzz targets with libFuzzer in build-fuzz/
	sh scripts/install-deps.sh fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCRAWLWAY_FUZZ=ON -DCRAWLWAY_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j2 --target fuzz_picture fuzz_sound fuzz_font fuzz_run fuzz_board

fuzz: fuzz-build ## fuzz pictures, sounds, the font, run links and board requests for FUZZ_SECONDS each
	BUILD=$(FUZZ_BUILD) bash fuzz/run.sh fuzz $(FUZZ_SECONDS)

fuzz-replay: fuzz-build ## run each fuzz target once over its seeds and regressions
	BUILD=$(FUZZ_BUILD) bash fuzz/run.sh replay

# The board server's API suite: the real crawlway-board on a free port
# against a SQLite file and against a PostgreSQL server the suite starts
# itself (tests/board/suite.py), then docs/hosting.md's backups and restores
# tried on a running board (tests/board/backup.py). `make board-speed` is its
# benchmark: posts from 32 clients and reads of a board of 100,000 entries
# under wrk, on both databases, and verification under Google Benchmark; it
# prints figures and judges nothing.
.PHONY: test-board board-speed
test-board: ## the board server's API suite on SQLite and PostgreSQL, and its backups tried
	sh scripts/install-deps.sh board
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j2 --target crawlway-board crawlway_board_runs crawlway_pace crawlway_findrun
	python3 tests/board/pace.py $(BUILD)
	python3 tests/board/suite.py $(BUILD)
	python3 tests/board/backup.py $(BUILD)

board-speed: ## the board's posts, reads and verification under load; prints figures
	sh scripts/install-deps.sh board
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCRAWLWAY_BENCH=ON
	cmake --build $(BUILD) -j2 --target crawlway-board crawlway_board_runs crawlway_bench crawlway_board_bench
	bash scripts/board-load.sh $(BUILD)

# The browser version, built with Debian's Emscripten: $(WEB_BUILD)/site/ is
# the whole page, for any static file server. NODE_PATH lets Debian's
# Emscripten find its JavaScript modules when `node` is not Debian's own.
WEB_BUILD ?= build-web
web: export NODE_PATH = /usr/share/nodejs
define web_site
	emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WEB_BUILD) -j2 --target crawlway_site
endef
web: ## build the browser version into build-web/site/
	sh scripts/install-deps.sh web
	$(web_site)

# The page's scripts read for the names they share; the page in a headless
# Chromium, judged from screenshots, with a keyboard
# and with a phone's and a tablet's touch screen, the phones' controls
# measured, the page again installed and reloaded offline, a second build
# deployed over the first as hosts deploy, failed loads, the server examples
# of docs/web.md run in nginx and Apache, runs shared as links and watched
# (the desktop build says the same of them), a game of today's field posted
# to a real board and watched from it, a game's end with a board down at the
# page's load and back later, the covers in a table of window sizes, and a
# recorded replay played through the browser version.
test-web: export NODE_PATH = /usr/share/nodejs
test-web: web build ## play the browser version in headless Chromium
	cmake --build $(WEB_BUILD) -j2 --target crawlway_replay
	tests/web/run.py scripts $(WEB_BUILD)/site
	tests/web/run.py game $(WEB_BUILD)/site data $(WEB_BUILD)/shots
	tests/web/run.py touch $(WEB_BUILD)/site data
	tests/web/run.py phones $(WEB_BUILD)/site data
	tests/web/run.py offline $(WEB_BUILD)/site
	tests/web/run.py updates $(WEB_BUILD)/site $(WEB_BUILD)/game web
	tests/web/run.py hosts $(WEB_BUILD)/site
	tests/web/run.py runs $(WEB_BUILD)/site data $(BUILD)/crawlway
	tests/web/run.py board $(WEB_BUILD)/site data $(BUILD)/crawlway-board $(BUILD)/crawlway
	tests/web/run.py afterwards $(WEB_BUILD)/site data $(BUILD)/crawlway-board
	tests/web/run.py windows $(WEB_BUILD)/site data
	tests/web/run.py replay $(WEB_BUILD)/replay-site tests/replay

# The browser version's benchmark: time to ready on a slow line, the
# renderer's share of a core in the menu, in play, in pause and hidden, and
# the frame interval in play. It prints figures and judges nothing.
.PHONY: web-speed
web-speed: export NODE_PATH = /usr/share/nodejs
web-speed: web ## the browser version's benchmark; prints figures, judges nothing
	tests/web/run.py speed $(WEB_BUILD)/site

# Lighthouse on the browser version, installed from npm into $(WEB_BUILD)/lighthouse
# and run on Debian's Chromium, three times as a phone and three as a
# desktop. A benchmark too: it prints scores and judges nothing.
.PHONY: web-lighthouse
web-lighthouse: export NODE_PATH = /usr/share/nodejs
web-lighthouse: web ## Lighthouse's scores for the browser version; prints them, judges nothing
	test -x $(WEB_BUILD)/lighthouse/node_modules/.bin/lighthouse || \
	  npm install --prefix $(WEB_BUILD)/lighthouse --no-audit --no-fund lighthouse@12
	tests/web/run.py lighthouse $(WEB_BUILD)/site $(WEB_BUILD)/lighthouse

# The suite of the desktop build again, on classic SDL 1.2.15 (the SDL the
# handheld ships) instead of sdl12-compat, through the loader path.
# The cases left out compare SDL's own error texts word for word with those
# of sdl12-compat; classic SDL words its reasons differently.
CLASSIC_SDL = $(CURDIR)/$(BUILD)/classic-sdl
SDL12COMPAT_WORDING = StartUpTest|BadDataTest
test-classic-sdl: build ## the suite on classic SDL 1.2.15 instead of sdl12-compat
	sh scripts/install-deps.sh classic
	sh scripts/classic-sdl.sh $(CLASSIC_SDL)
	cd $(BUILD) && LD_LIBRARY_PATH=$(CLASSIC_SDL)/usr/lib/$$(gcc -print-multiarch) \
		CRAWLWAY_E2E_SDL=classic ctest --output-on-failure -j2 -E '$(SDL12COMPAT_WORDING)'

# The handheld configuration's suite on this machine: joystick 0 required,
# an SDL 2 virtual joystick standing in for the button block.
HANDHELD_BUILD ?= build-handheld
test-handheld: ## the handheld configuration's suite, in build-handheld/
	$(MAKE) test BUILD=$(HANDHELD_BUILD) CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Release -DCRAWLWAY_HANDHELD=ON"

# ARM (Debian armel: ARMv5TE, soft-float) cross builds of the desktop and the
# handheld configuration, with the tests and the data tool. `make test-arm`
# runs them under qemu-arm: the desktop build on an ARM926 with classic SDL
# 1.2.15, the handheld build on an ARM1136 with sdl12-compat, whose SDL 2
# needs ARMv6 and gives the handheld build its virtual joystick 0.
ARM_BUILD ?= build-arm
ARM_ROOT = $(CURDIR)/$(ARM_BUILD)
ARM_CMAKE = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/arm-linux-gnueabi.cmake \
	-DCRAWLWAY_ARM_SYSROOT=$(ARM_ROOT)/sysroot -DCMAKE_BUILD_TYPE=Release
ARM_CLASSIC_LIBS = $(ARM_ROOT)/classic/usr/lib/arm-linux-gnueabi:$(ARM_ROOT)/classic/lib/arm-linux-gnueabi
arm: ## cross-build both configurations for Debian armel in build-arm/
	sh scripts/install-deps.sh arm
	sh scripts/arm-roots.sh $(ARM_ROOT)
	cmake -S . -B $(ARM_BUILD)/desktop $(ARM_CMAKE)
	cmake --build $(ARM_BUILD)/desktop -j2
	cmake -S . -B $(ARM_BUILD)/handheld $(ARM_CMAKE) -DCRAWLWAY_HANDHELD=ON
	cmake --build $(ARM_BUILD)/handheld -j2

# The handheld build's replays (and watched runs) poll SDL 2's joystick on
# every pass of the loop, which emulation makes too slow; they run on ARM in
# the desktop build, and in the handheld build natively.
test-arm: arm ## run the armel builds' suites under qemu-arm
	cd $(ARM_BUILD)/desktop && QEMU_CPU=arm926 QEMU_SET_ENV=LD_LIBRARY_PATH=$(ARM_CLASSIC_LIBS) \
		ctest --output-on-failure -j2 -E '$(SDL12COMPAT_WORDING)'
	cd $(ARM_BUILD)/handheld && QEMU_CPU=arm1136 ctest --output-on-failure -j2 -E '^(Replay|WatchingTest)\.'

# 64-bit ARM (Debian arm64) cross build of the desktop configuration, for
# the handhelds whose firmwares install ports: built with Debian 11's cross
# compiler against Debian 11's arm64 root (C library 2.31), its C++ runtime
# linked in, with sdl12-compat from Debian 12 made loadable there
# (scripts/aarch64-roots.sh); the game itself, as the port ships it, with
# SDL_mixer built from its source with WAV support only and SDL_ttf and
# FreeType linked in statically. `make test-aarch64` runs its suite under
# qemu-aarch64 on that root, with that root's SDL 2.
AARCH64_BUILD ?= build-aarch64
AARCH64_ROOT = $(CURDIR)/$(AARCH64_BUILD)
AARCH64_CMAKE = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/arm-linux-gnueabi.cmake \
	-DCRAWLWAY_ARM_PREFIX=$(AARCH64_ROOT)/cross/usr/bin/aarch64-linux-gnu- \
	-DCRAWLWAY_ARM_SYSROOT=$(AARCH64_ROOT)/sysroot -DCMAKE_BUILD_TYPE=Release \
	-DCRAWLWAY_PORT_MIXER_SOURCE=$(AARCH64_ROOT)/sdl-mixer \
	"-DCMAKE_EXE_LINKER_FLAGS=-static-libstdc++ -static-libgcc"
aarch64: ## cross-build the desktop configuration for Debian arm64 in build-aarch64/
	sh scripts/install-deps.sh aarch64
	sh scripts/aarch64-roots.sh $(AARCH64_ROOT)
	cmake -S . -B $(AARCH64_BUILD)/port $(AARCH64_CMAKE)
	nice cmake --build $(AARCH64_BUILD)/port -j2 --target crawlway crawlway_tests crawlway_testpad \
		crawlway_gptokeyb

# Under qemu-aarch64, Debian 11's SDL 2 (2.0.14) crashes in its shutdown
# after watching for pads through udev; it looks for them in /dev/input
# instead. The cases left out need more of SDL 2 than 2.0.14 has: the pad
# cases' virtual joysticks (new in 2.0.14) crash it, it keeps only 127
# characters of an error (the sound case names every encoding the game
# reads), and with no display its video drivers say so in words of their
# own. The port's test (test-handheld-port) plays with a pad on a newer SDL 2.
# The recorded replays run as everywhere; the cases that replay them once
# more, through their links and through the watching of a run, are the
# slowest under emulation and are left to the native and armel runs.
AARCH64_OLD_SDL2 = ^PlatformPad\.|^SoundTest\.AnEncodingTheGameCannotRead|StartUpTest\.NamesTheStepThatFailed/NoDisplayAndNoDriverChosen
AARCH64_REPLAYED_AGAIN = ^Replay\.EveryCaseRoundTripsThroughItsLink|^WatchingTest\.
test-aarch64: aarch64 ## run the arm64 build's suite under qemu-aarch64
	cd $(AARCH64_BUILD)/port && QEMU_SET_ENV=LD_LIBRARY_PATH=$(AARCH64_ROOT)/compat \
		SDL_JOYSTICK_DISABLE_UDEV=1 ctest --output-on-failure -j2 \
		-E '$(AARCH64_OLD_SDL2)|$(AARCH64_REPLAYED_AGAIN)'

# The suite must hold on a busy machine: `make test`, `make test-classic-sdl`
# and `make test-arm`, each LOAD_RUNS times in a row, while stress-ng keeps
# twice as many workers as cores busy. Each run's output is kept in
# $(BUILD)/under-load/.
LOAD_RUNS ?= 3
LOAD_TARGETS ?= test test-classic-sdl test-arm
test-under-load: ## LOAD_TARGETS, LOAD_RUNS times each, while stress-ng keeps every core busy
	sh scripts/install-deps.sh load
	sh scripts/under-load.sh $(LOAD_RUNS) $(BUILD)/under-load $(LOAD_TARGETS)

# The SD-card folder and its zip for the handheld, around the ARM build of
# the handheld configuration: dist/crawlway-handheld/ and dist/crawlway-handheld.zip.
handheld-package: arm ## the handheld's SD-card folder and zip in dist/
	sh scripts/install-deps.sh handheld-package
	sh scripts/handheld-package.sh $(ARM_BUILD)/handheld/crawlway dist

# The port for the handheld firmwares that install ports, around the arm64
# build (scripts/handheld-port.sh): dist/ports/crawlway/, the folder a pull
# request to PortMaster's repository adds (porter's name: PORTER), and
# dist/crawlway.zip, the port as a firmware installs it. It prints the
# port's size and what it needs of the firmware.
PORTER ?= The Crawlway authors
handheld-port: aarch64 ## the arm64 port for the handhelds' firmwares: dist/ports/crawlway/ and dist/crawlway.zip
	sh scripts/handheld-port.sh $(AARCH64_BUILD)/port/crawlway $(AARCH64_BUILD) dist "$(PORTER)"

# The port on a stand-in firmware (tests/port/launcher.sh): unpacked into a
# fresh arm64 root run under qemu, started by its launcher on screens of
# 640 x 480, 720 x 720, 1280 x 720 and 480 x 320, from the firmware's ports
# folder and from an XDG one, played with a pad of raw buttons through the
# firmware's mapping and the port's gptokeyb map, ended by the quit
# combination and by the hotkey; and every binary of the port held to its
# needs (tests/port/needs.sh). The screenshots are kept in build-aarch64/shots/.
test-handheld-port: handheld-port ## the port's launcher and game on a stand-in firmware under qemu
	sh scripts/install-deps.sh aarch64 test
	sh tests/port/needs.sh dist/ports/crawlway
	bash tests/port/launcher.sh dist/crawlway.zip $(AARCH64_BUILD) \
		$(AARCH64_BUILD)/port/tests/libcrawlway_testpad.so $(AARCH64_BUILD)/port/tests/crawlway_gptokeyb \
		$(AARCH64_BUILD)/shots

# The cost of a playing frame against the handheld's budget: callgrind's count
# of Update and Draw over BUDGET_FRAMES frames on x86-64, and the soft-float
# calls of the armel build once `make arm` has made its roots.
BUDGET_FRAMES ?= 2880
frame-budget: ## count a playing frame's instructions with callgrind (valgrind)
	sh scripts/frame-budget.sh $(BUDGET_FRAMES)

# Remakes the pictures and sounds, and copies the font under the name the game opens.
data: build ## remake the pictures and sounds in data/ and copy the font in
	$(BUILD)/makedata data
	cp $(FONT) data/arial.ttf
	cp /usr/share/doc/fonts-liberation2/copyright data/arial.ttf.LICENSE

# Remakes the application icons from their one pixel grid.
icons: build ## remake the application icons in packaging/icons/
	$(BUILD)/makeicons packaging/icons

PREFIX ?= /usr/local
install: build ## install the game under PREFIX (default /usr/local)
	cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian source package (3.0 native) of the files git tracks, as they
# are in the working tree: build-deb/crawlway_VERSION.dsc and its tarball.
# `make deb` builds the binary packages from that same tree on this machine,
# on both cores; the .debs and .changes (source and binary) land in
# build-deb/ too.
define deb_tree
	sh scripts/install-deps.sh deb
	rm -rf build-deb
	mkdir -p build-deb/crawlway
	git ls-files -z | tar -c --null -T - | tar -x -C build-deb/crawlway
endef
# Debian's Emscripten, which builds crawlway-web's page, finds its modules
# through NODE_PATH when `node` is not Debian's own.
deb reprotest: export NODE_PATH = /usr/share/nodejs
dsc: ## the Debian source package in build-deb/
	$(deb_tree)
	cd build-deb && dpkg-source -b crawlway

deb: ## the Debian source and binary packages in build-deb/
	$(deb_tree)
	cd build-deb/crawlway && dpkg-buildpackage -us -uc -j2

# Lints, installs, starts, validates and purges the package on this machine.
test-deb: deb ## lint, install, start, validate and purge the Debian package here
	bash packaging/check-deb.sh build-deb

# The checks Debian runs on an upload (packaging/deb-chain.sh), each in a
# root of its own from Debian's archive, kept in ~/.cache/crawlway-deb:
# `make sbuild` builds the source package in a clean Debian 12 root holding
# only its Build-Depends and lints source and binary; then, on what lies in
# build-deb/, `make autopkgtest` runs debian/tests/ on Debian 12 and 13,
# `make piuparts` installs, upgrades and purges, and `make reprotest` builds
# twice under different conditions and compares. `make test-deb-full` runs
# them all, and the checks of test-deb on the built package.
sbuild: dsc ## build the source package with sbuild in a clean root and lint it (root)
	sh scripts/install-deps.sh deb-chain
	bash packaging/deb-chain.sh sbuild build-deb

AUTOPKGTEST_SUITES ?= bookworm trixie
autopkgtest: ## debian/tests/ on AUTOPKGTEST_SUITES from what sbuild built (root)
	sh scripts/install-deps.sh deb-chain
	for suite in $(AUTOPKGTEST_SUITES); do bash packaging/deb-chain.sh autopkgtest build-deb $$suite || exit 1; done

piuparts: ## install, upgrade and purge in a clean root (root)
	sh scripts/install-deps.sh deb-chain
	bash packaging/deb-chain.sh piuparts build-deb

reprotest: ## two builds under different conditions must match (root)
	sh scripts/install-deps.sh deb-chain
	bash packaging/deb-chain.sh reproducible build-deb

test-deb-full: sbuild ## sbuild, test-deb's checks, autopkgtest, piuparts and reprotest (root)
	bash packaging/check-deb.sh build-deb
	$(MAKE) autopkgtest AUTOPKGTEST_SUITES="$(AUTOPKGTEST_SUITES)"
	$(MAKE) piuparts
	$(MAKE) reprotest

format: ## clang-format every C++ file git tracks
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean: ## remove the build folders and dist/
	rm -rf $(BUILD) build-sanitize $(FUZZ_BUILD) build-deb $(WEB_BUILD) $(HANDHELD_BUILD) $(ARM_BUILD) $(AARCH64_BUILD) dist
