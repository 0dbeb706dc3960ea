# The two entry points: `make run` and `make test`. Both start from scripts/bootstrap.
BUILD_DIR := build
ASAN_DIR := build-asan
JOBS ?= 2

.PHONY: all bootstrap configure interface build run test bench clean format package release install

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null

interface: bootstrap
	@npm run --silent build

# The interface first: the host embeds its build output.
build: configure interface
	@cmake --build $(BUILD_DIR) -j$(JOBS)

run: build
	@scripts/run

# The desktop entry for this user (no root): share links open the built client.
install: build
	@scripts/install-desktop

test: build
	@scripts/test-all

bench: build
	@scripts/bench

# The .deb and the per-user build under dist/; `make release` signs the latter (key from
# VMR_RELEASE_KEY or VMR_RELEASE_KEY_TEXT) and, with PUBLISH=DATA_DIR, hands it to a local service.
package: build
	@scripts/package

release: package
	@scripts/release $(if $(PUBLISH),--publish $(PUBLISH))

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
